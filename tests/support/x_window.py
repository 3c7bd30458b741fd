"""What the X helpers share: finding a program's window on $DISPLAY."""
import time

from Xlib import X


def find(root, title):
    """The first viewable top-level window titled TITLE, or None."""
    for window in root.query_tree().children:
        try:
            if window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable:
                return window
        except Exception:  # the window went away while it was looked at
            pass
    return None


def wait_for(root, title, seconds):
    """The window titled TITLE once it is there; exits saying so when it has
    not appeared within SECONDS."""
    deadline = time.monotonic() + seconds
    while True:
        window = find(root, title)
        if window is not None:
            return window
        if time.monotonic() > deadline:
            raise SystemExit(f'no window titled "{title}"')
        time.sleep(0.1)
