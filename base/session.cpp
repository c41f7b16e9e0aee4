// The session record and the door to the dispatcher above.
#include "base/session.h"

SHELL_STATE shell;

SESSION_HOOKS session_hooks = {nullptr, nullptr};

int session_dispatch(const char *line) { return session_hooks.dispatch ? session_hooks.dispatch(line) : 0; }

void session_install_commands() {
    if (session_hooks.install_commands) session_hooks.install_commands();
}
