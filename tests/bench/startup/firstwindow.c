/* Times a program's start to its first shown main window: starts the
 * program, waits for the first top-level window at least MIN_WIDTH pixels
 * wide to be mapped on the display, prints the seconds from the start to
 * that moment and ends the program.
 *
 *   firstwindow MIN_WIDTH PROGRAM [ARGS...]
 *
 * Exits 1 when the program ends or 60 s pass without such a window. */
#include <X11/Xlib.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: firstwindow MIN_WIDTH PROGRAM [ARGS...]\n");
        return 2;
    }
    const int minWidth = atoi(argv[1]);
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "firstwindow: no display\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int result = 1;
    const int fd = ConnectionNumber(display);
    while (now() - start < 60) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify)
                continue;
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, event.xmap.window, &attributes)
                && attributes.width >= minWidth) {
                printf("%.3f\n", now() - start);
                result = 0;
                goto done;
            }
        }
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "firstwindow: the program ended without a window\n");
            return 1;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        struct timeval wait = {0, 20000};
        select(fd + 1, &fds, NULL, NULL, &wait);
    }
done:
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XCloseDisplay(display);
    return result;
}
