// The edit command: starts the configured editor on the file under the cursor, never through a shell.
#include "filer/editor.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/messages.h"
#include "cons32/cons32.h"
#include "cons32/yassert.h"
#include "filer/form.h"
#include "filer/scr.h"

extern char** environ;

namespace {

// Editors started beside the file manager; reaped as they end so none is left a zombie.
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

// Waits for the child; interrupted waits are resumed.
void WaitFor(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

// On this terminal: the screen is handed back, the editor runs with the keyboard's interrupt and
// quit keys its own (the file manager ignores them meanwhile, as system() does), then the full
// screen returns.
int RunOnSameScreen(const std::vector<std::string>& command) {
    struct sigaction ignore {
    }, oldInt{}, oldQuit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);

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
    const int rc = posix_spawnp(&pid, argv[0], nullptr, &attr, argv.data(), environ);
    if (rc == 0) WaitFor(pid);
    VIDRESUME();

    posix_spawnattr_destroy(&attr);
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return rc;
}

// Beside the file manager: a session of its own, no part of this terminal, not waited for.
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

std::string EditPath(const char* szPath, const char* sName) {
    std::string path = szPath;
    if (path.empty() || path.back() != '/') path += '/';
    return path + sName;
}

std::vector<std::string> EditorCommand(int type, const char* editor, const std::string& path,
                                       bool insideTmux) {
    if (type == EDITOR_FULL_SCREEN || type == EDITOR_WINDOW) {
        if (insideTmux) return {"tmux", "new-window", "--", editor, path};
        return {"x-terminal-emulator", "-e", editor, path};
    }
    return {editor, path};
}

int StartEditor(int type, const std::vector<std::string>& command) {
    ReapDetached();
    if (type == EDITOR_SAME_SCREEN) return RunOnSameScreen(command);
    YASSERT(type >= EDITOR_DEFAULT && type <= EDITOR_WINDOW);
    return RunDetached(command);
}

int EditFile(DIR_INFO* dir) {
    MsgArea area{dir->iMsgRow, &dir->tMessage};
    const FORM_EDITOR editor = FormEditor(dir);
    if (!editor.szEditor || !*editor.szEditor) {
        error_notify(&area, "%s", editor.szNotSet);
        return 1;
    }
    const FILE_INFO* file = dir->pFiles[dir->iCursorFile];
    if (file->fDir) {
        error_notify(&area, "You can't edit a directory");
        return 1;
    }
    // Types 1 and 2 open a window of their own, 3 shares this screen; anything else must be 0.
    if (editor.iType != EDITOR_FULL_SCREEN && editor.iType != EDITOR_WINDOW &&
        editor.iType != EDITOR_SAME_SCREEN)
        YASSERT(dir->flOS2EditorFlags == 0);
    const char* tmux = std::getenv("TMUX");
    const std::vector<std::string> command =
        EditorCommand(editor.iType, editor.szEditor, EditPath(dir->szPath, file->sName), tmux && *tmux);
    const int rc = StartEditor(editor.iType, command);
    if (rc != 0) error_notify(&area, "#%d running Editor", rc);
    DrawAll(dir);
    return rc;
}

void EditFileKey(DIR_INFO* dir, FILER_LOOP*, int) { EditFile(dir); }
