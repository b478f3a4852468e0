// The program: starts the application object and runs it until its main window closes.
#include <QMessageBox>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

#include "app/shell/MidiSingletons.h"
#include "app/shell/Quavertine4App.h"
#include "platform/core/ProgramHeap.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtMessageBox.h"
#include "platform/qt/WinApp.h"

int main(int argc, char** argv) {
    qv::ConfigureProgramHeap();
    CQtApplication qt(argc, argv);
    qt.setStyle(QStringLiteral("Fusion"));
    InstallQtMessageBoxSink();
    InstallQtClipboard();
    InstallDrumMapAudition();
    CQuavertine4App app;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
    app.SetCommandLine(words);
    if (!app.InitInstance()) {
        // A later start hands its files to the running program and is done.
        if (app.HandedOverToRunningInstance()) return 0;
        std::fprintf(stderr, "quavertine: start-up failed\n");
        return 1;
    }
    return app.Run();
}
