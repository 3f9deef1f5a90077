#include "command_table.h"

#include <algorithm>

int CommandSpec::argumentCount() const {
    return int(std::count_if(arguments.begin(), arguments.end(), [](const CommandArgument& a) {
        return a.kind != CommandArgument::Kind::None;
    }));
}

const CommandSpec& CommandSpecOf(CommandId command) {
    for (const CommandSpec& spec : kCommandTable)
        if (spec.id == command) return spec;
    return kCommandTable.front(); // every id has its row (command_table_test)
}

std::optional<CommandId> CommandNamed(const QString& name) {
    for (const CommandSpec& spec : kCommandTable)
        if (name == QLatin1String(spec.name)) return spec.id;
    return std::nullopt;
}

QString CommandName(CommandId command) {
    return QString::fromLatin1(CommandSpecOf(command).name);
}

QString CommandTitle(CommandId command) {
    return QString::fromUtf8(CommandSpecOf(command).title);
}

std::optional<CommandId> KeyCommand(int qtKey) {
    for (const CommandSpec& spec : kCommandTable)
        for (const CommandKey& key : spec.keys)
            if (key.name && key.key != kPlayKey && key.key == qtKey) return spec.id;
    return std::nullopt;
}

QString KeyTableMarkdown() {
    QString table = QStringLiteral("| Key | What it does |\n|---|---|\n");
    for (const CommandSpec& spec : kCommandTable)
        for (const CommandKey& key : spec.keys)
            if (key.name)
                table += QStringLiteral("| %1 | %2 |\n")
                             .arg(QString::fromUtf8(key.name), QString::fromUtf8(key.does));
    return table;
}

QString OscCommandRowsMarkdown() {
    QString rows;
    for (const CommandSpec& spec : kCommandTable) {
        QString address = QStringLiteral("/tambrel/") + QLatin1String(spec.name);
        for (const CommandArgument& argument : spec.arguments)
            if (argument.kind != CommandArgument::Kind::None)
                address += QStringLiteral(" <%1>").arg(QLatin1String(argument.name));
        rows += QStringLiteral("| `%1` | %2 |\n").arg(address, QString::fromUtf8(spec.oscDoes));
    }
    return rows;
}
