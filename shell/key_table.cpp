/*
 * Looks commands up in kKeyTable and writes the same rows out as Markdown, so the key handling and
 * the key list shown to the operator cannot disagree.
 */
#include "key_table.h"

std::optional<CommandId> LetterCommand(QChar letter) {
    // Only rows whose key is a capital letter can match, so a lower-case letter finds nothing, and
    // neither does the play key row (kPlayKey, 0).
    for (const KeyBinding& binding : kKeyTable)
        if (binding.key >= 'A' && binding.key <= 'Z' && letter.unicode() == binding.key)
            return binding.command;
    return std::nullopt;
}

std::optional<CommandId> NamedKeyCommand(int qtKey) {
    // Only keys above 0xff count here, so letter rows and the kPlayKey row never match.
    for (const KeyBinding& binding : kKeyTable)
        if (binding.key > 0xff && binding.key == qtKey) return binding.command;
    return std::nullopt;
}

QString KeyTableMarkdown() {
    QString table = QStringLiteral("| Key | What it does |\n|---|---|\n");
    // Every row is listed, the play key row included.
    for (const KeyBinding& binding : kKeyTable)
        table += QStringLiteral("| %1 | %2 |\n")
                     .arg(QString::fromUtf8(binding.name), QString::fromUtf8(binding.does));
    return table;
}
