#include "shell/shell.h"

int main() {
    shell_init();
    main_loop();
    return 0;
}
