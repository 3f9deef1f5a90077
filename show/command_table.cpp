/*
 * Looks commands up in the command table by id, OSC name or key, and writes the table's keys and
 * OSC addresses as Markdown rows.
 */
#include "command_table.h"

#include <algorithm>

int CommandRow::argumentCount() const {
    return int(std::count_if(arguments.begin(), arguments.end(), [](const CommandArgument& a) {
        // Arguments of kind None fill the unused places, so only the others are counted.
        return a.kind != CommandArgument::Kind::None;
    }));
}

const CommandRow& CommandRowOf(CommandId command) {
    for (const CommandRow& row : kCommandTable)
        if (row.id == command) return row;
    return kCommandTable.front(); // every id has its row (command_table_test)
}

std::optional<CommandId> CommandNamed(const QString& name) {
    for (const CommandRow& row : kCommandTable)
        if (name == QLatin1String(row.name)) return row.id;
    return std::nullopt;
}

QString CommandName(CommandId command) {
    return QString::fromLatin1(CommandRowOf(command).name);
}

QString CommandTitle(CommandId command) {
    return QString::fromUtf8(CommandRowOf(command).title);
}

std::optional<CommandId> KeyCommand(int qtKey) {
    for (const CommandRow& row : kCommandTable)
        for (const CommandKey& key : row.keys)
            if (key.name && key.key != kPlayKey && key.key == qtKey) return row.id;
    return std::nullopt;
}

QString KeyTableMarkdown() {
    // A row with no named key adds no line, so Select and Output level do not appear.
    QString table = QStringLiteral("| Key | What it does |\n|---|---|\n");
    for (const CommandRow& row : kCommandTable)
        for (const CommandKey& key : row.keys)
            if (key.name)
                table += QStringLiteral("| %1 | %2 |\n")
                             .arg(QString::fromUtf8(key.name), QString::fromUtf8(key.does));
    return table;
}

QString OscCommandRowsMarkdown() {
    QString rows;
    for (const CommandRow& row : kCommandTable) {
        // Each argument the command takes follows the address in angle brackets: the output level
        // row gives "/tambrel/outputlevel <output number> <level>".
        QString address = QStringLiteral("/tambrel/") + QLatin1String(row.name);
        for (const CommandArgument& argument : row.arguments)
            if (argument.kind != CommandArgument::Kind::None)
                address += QStringLiteral(" <%1>").arg(QLatin1String(argument.name));
        rows += QStringLiteral("| `%1` | %2 |\n").arg(address, QString::fromUtf8(row.oscDoes));
    }
    return rows;
}
