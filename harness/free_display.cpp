// Prints ":N", the first display number from 40 on that no X server holds, for the scripts that
// start a private server; exits 1 when there is none.
#include <cstdio>

#include "harness/display.h"

int main() {
    const int n = xharness::free_display(40);
    if (n < 0) {
        std::fprintf(stderr, "free-display: every display number from 40 to 999 is held\n");
        return 1;
    }
    std::printf(":%d\n", n);
    return 0;
}
