// Loaded with LD_PRELOAD into a program under test whose open files or executable a test reads
// through /proc from outside, when the test runs as a user who cannot look into a process that is
// not dumpable (only root can): the program's own call that makes it so does nothing, and its
// question whether it is answers "no", so that it goes on as it would. Every other prctl() is the
// system's own. The tests of the program's privacy load it only to read what is left of the key
// in an environment every user could then read, never to check that the program is not dumpable.

#include <cstdarg>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

extern "C" int prctl(int option, ...) {
    // The C library's prctl() takes four more arguments, whatever the option uses.
    va_list arguments;
    va_start(arguments, option);
    unsigned long more[4];
    for (unsigned long& value : more)
        value = va_arg(arguments, unsigned long);
    va_end(arguments);
    if (option == PR_SET_DUMPABLE || option == PR_GET_DUMPABLE)
        return 0;
    return int(::syscall(SYS_prctl, option, more[0], more[1], more[2], more[3]));
}
