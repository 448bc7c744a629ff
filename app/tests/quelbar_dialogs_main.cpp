// Runs the dialog test class named by the first argument (one ctest entry per
// dialog); the remaining arguments go to QtTest.
#include <QApplication>

#include <cstdio>
#include <map>
#include <string>

// Creates the QApplication, looks the first argument up in a table of suite names and returns the
// chosen runner's result as the exit status. The runners are declared by hand because they are
// linked in from other sources. A new suite therefore needs a declaration, a table entry and its
// name in the usage text.
int runQuelbarCifDlgTest(int argc, char** argv);
int runQuelbarD1DlgTest(int argc, char** argv);
int runQuelbarInterDlgTest(int argc, char** argv);
int runQuelbarFrameDlgTest(int argc, char** argv);
int runQuelbarColorDlgTest(int argc, char** argv);
int runQuelbarAudioDlgTest(int argc, char** argv);
int runQuelbarAutoDetectDlgTest(int argc, char** argv);

int main(int argc, char** argv) {
    // Comes before the argument check because QApplication removes the options it recognises from
    // argc and argv.
    QApplication app(argc, argv);
    const std::map<std::string, int (*)(int, char**)> suites = {
        {"cif", runQuelbarCifDlgTest},
        {"d1", runQuelbarD1DlgTest},
        {"inter", runQuelbarInterDlgTest},
        {"frame", runQuelbarFrameDlgTest},
        {"color", runQuelbarColorDlgTest},
        {"audio", runQuelbarAudioDlgTest},
        {"autodetect", runQuelbarAutoDetectDlgTest},
    };
    // The argc test has to come first, since argv[1] is null when no argument was given.
    if (argc < 2 || !suites.count(argv[1])) {
        std::fprintf(stderr,
                     "usage: %s cif|d1|inter|frame|color|audio|autodetect [QtTest options]\n",
                     argv[0]);
        return 2;
    }
    const std::string name = argv[1];
    // Drops the suite name but keeps a program name in front, as qExec expects: "prog d1 -v2"
    // reaches the runner as "prog -v2" with a count of 2.
    argv[1] = argv[0];
    return suites.at(name)(argc - 1, argv + 1);
}
