// encuadrometro-cli: the program's calculations without a window, one subcommand each.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <map>

#include "commands.h"

namespace {
const std::map<QString, std::function<int(const QStringList&)>>& subcommands() {
    static const std::map<QString, std::function<int(const QStringList&)>> table = {
        {QStringLiteral("plan"), cli::runPlan},
        {QStringLiteral("probe"), cli::runProbe},
        {QStringLiteral("frame"), cli::runFrame},
        {QStringLiteral("autocrop"), cli::runAutocrop},
        {QStringLiteral("analyze"), cli::runAnalyze},
    };
    return table;
}

void printUsage() {
    std::fputs("usage: encuadrometro-cli SUBCOMMAND [OPTIONS]\nsubcommands:", stderr);
    for (const auto& [name, run] : subcommands()) std::fprintf(stderr, " %s", qPrintable(name));
    std::fputs("\n", stderr);
}
}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString name = args.takeFirst();
    const auto it = subcommands().find(name);
    if (it == subcommands().end()) {
        std::fprintf(stderr, "unknown subcommand: %s\n", qPrintable(name));
        printUsage();
        return 2;
    }
    return it->second(args);
}
