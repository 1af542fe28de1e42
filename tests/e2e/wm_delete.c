/* Asks a top-level window to close as a window manager does: a WM_PROTOCOLS client message
 * carrying WM_DELETE_WINDOW. Usage: wm_delete WINDOW-ID (decimal or 0x hex).
 * Exit status: 0 sent, 1 usage or display error, 2 the window does not take WM_DELETE_WINDOW. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s WINDOW-ID\n", argv[0]);
    return 1;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "wm_delete: cannot open display\n");
    return 1;
  }
  Atom wm_protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  Atom wm_delete = XInternAtom(display, "WM_DELETE_WINDOW", False);

  Atom* protocols = NULL;
  int count = 0;
  int takes_delete = 0;
  if (XGetWMProtocols(display, window, &protocols, &count)) {
    for (int i = 0; i < count; ++i)
      if (protocols[i] == wm_delete) takes_delete = 1;
    XFree(protocols);
  }
  if (!takes_delete) {
    fprintf(stderr, "wm_delete: window 0x%lx does not take WM_DELETE_WINDOW\n", window);
    XCloseDisplay(display);
    return 2;
  }

  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = wm_protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = (long)wm_delete;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
