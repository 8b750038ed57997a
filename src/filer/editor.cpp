// The edit command: starts the user's editor on the file under the cursor, never through a shell,
// and always with a terminal to run in.
#include "filer/editor.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/messages.h"
#include "cons32/cons32.h"
#include "cons32/signals.h"
#include "cons32/yassert.h"
#include "filer/form.h"
#include "filer/scr.h"

extern char** environ;

namespace {

// Programs that open a window beside the file manager; reaped as they end so none is left a zombie.
std::vector<pid_t> detached;

void ReapDetached() {
    std::erase_if(detached, [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

std::vector<char*> Argv(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& s : command) argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child; interrupted waits are resumed. A child stopped by the terminal's Ctrl-Z
// stops this program too, so the shell gets the terminal back; `fg` continues both.
void WaitFor(pid_t pid) {
    for (;;) {
        int status = 0;
        const pid_t got = waitpid(pid, &status, WUNTRACED);
        if (got < 0 && errno == EINTR) continue;
        if (got == pid && WIFSTOPPED(status)) {
            SigStopProcess(false);
            continue;
        }
        return;
    }
}

bool IsSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

// The names the system was delivered with: they stand for the user's own editor.
bool BuiltInDefault(const char* name) {
    return strcasecmp(name, "epm.exe") == 0 || strcasecmp(name, "ted.exe") == 0;
}

// On this terminal: the screen is handed back, the editor runs with the terminal as its standard
// input and output and with the keyboard's interrupt and quit keys its own (the file manager
// ignores them meanwhile, as system() does), then the full screen returns.
int RunOnSameScreen(const std::vector<std::string>& command) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    // Input or output redirected away from the terminal: the editor gets the terminal itself.
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty >= 0) {
            close(tty);
            if (!isatty(STDIN_FILENO))
                posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/tty", O_RDWR, 0);
            if (!isatty(STDOUT_FILENO))
                posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/tty", O_RDWR, 0);
        }
    }

    SigInterruptsIgnored ignored;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    VIDSUSPEND();
    std::vector<char*> argv = Argv(command);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
    if (rc == 0) WaitFor(pid);
    VIDRESUME();

    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&files);
    return rc;
}

// A program that opens a terminal window of its own (the editor runs in that window): a session of
// its own, no part of this terminal, not waited for.
int RunDetached(const std::vector<std::string>& command) {
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

    std::vector<char*> argv = Argv(command);
    pid_t pid;
    const int rc = posix_spawnp(&pid, argv[0], &files, &attr, argv.data(), environ);
    if (rc == 0) detached.push_back(pid);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attr);
    return rc;
}

}   // namespace

std::vector<std::string> SplitCommand(const std::string& line) {
    std::vector<std::string> words;
    std::size_t pos = 0;
    for (;;) {
        pos = line.find_first_not_of(" \t", pos);
        if (pos == std::string::npos) return words;
        const std::size_t end = line.find_first_of(" \t", pos);
        words.push_back(line.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) return words;
        pos = end;
    }
}

bool OnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = dirs.find(':', pos);
        std::string dir = dirs.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (dir.empty()) dir = ".";
        const std::string file = dir + "/" + program;
        struct stat st;
        if (stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0)
            return true;
        if (end == std::string::npos) return false;
        pos = end + 1;
    }
}

std::vector<std::string> EditorProgram(const char* stored) {
    if (stored && *stored && !BuiltInDefault(stored)) {
        std::vector<std::string> words = SplitCommand(stored);
        if (!words.empty()) return words;
    }
    for (const char* var : {"VISUAL", "EDITOR"}) {
        if (!IsSet(var)) continue;
        std::vector<std::string> words = SplitCommand(std::getenv(var));
        if (!words.empty()) return words;
    }
    for (const char* name : {"sensible-editor", "editor", "nano", "vi"})
        if (OnPath(name)) return {name};
    return {};
}

EditorLaunch EditorCommand(int type, const std::vector<std::string>& editor, const std::string& path,
                           const EditorPlaces& places) {
    std::vector<std::string> command;
    bool sameScreen = true;
    if (type != EDITOR_SAME_SCREEN) {
        if (places.insideTmux) {
            command = {"tmux", "new-window", "--"};
            sameScreen = false;
        } else if (places.graphical) {
            command = {"x-terminal-emulator", "-e"};
            sameScreen = false;
        }
    }
    command.insert(command.end(), editor.begin(), editor.end());
    command.push_back(path);
    return {command, sameScreen};
}

EditorPlaces EditorPlacesNow() {
    EditorPlaces places;
    places.insideTmux = IsSet("TMUX") && OnPath("tmux");
    places.graphical = (IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY")) && OnPath("x-terminal-emulator");
    return places;
}

int StartEditor(const EditorLaunch& launch) {
    ReapDetached();
    if (launch.sameScreen) return RunOnSameScreen(launch.argv);
    return RunDetached(launch.argv);
}

int EditFile(DIR_INFO* dir) {
    MsgArea area{dir->lay.iMsgRow, &dir->lay.tMessage};
    const FORM_EDITOR editor = FormEditor(dir);
    const FILE_INFO* file = dir->list.pFiles[dir->lay.iCursorFile];
    if (file->fDir) {
        error_notify(&area, "You can't edit a directory");
        return 1;
    }
    // Types 1 and 2 open a window of their own, 3 shares this screen; anything else must be 0.
    if (editor.iType != EDITOR_FULL_SCREEN && editor.iType != EDITOR_WINDOW &&
        editor.iType != EDITOR_SAME_SCREEN)
        YASSERT(dir->cfg.flOS2EditorFlags == 0);
    const std::vector<std::string> program = EditorProgram(editor.szEditor);
    int rc = ENOENT;   // no editor anywhere
    if (!program.empty())
        rc = StartEditor(
            EditorCommand(editor.iType, program, EditPath(dir->list.szPath, file->sName), EditorPlacesNow()));
    if (rc != 0) error_notify(&area, "#%d running Editor", rc);
    return rc;
}

// The editor had the screen (or its error line stood over the panel): the loop paints it all.
FilerPaint EditFileKey(DIR_INFO* dir, FILER_LOOP*, int) {
    const bool onDir = dir->list.pFiles[dir->lay.iCursorFile]->fDir;
    EditFile(dir);
    return {onDir ? PAINT_NONE : PAINT_ALL};
}

std::string EditPath(const char* szPath, const char* sName) {
    std::string path = szPath;
    if (path.empty() || path.back() != '/') path += '/';
    path += sName;
    // Too long for the system (a folder deeper than PATH_MAX): the name relative to the current
    // directory, which the editor inherits, stands for it.
    if (path.size() >= PATH_MAX) return std::string("./") + sName;
    return path;
}
