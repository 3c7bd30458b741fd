/* A weston module for the Wayland test: it adds a debug stream,
 * "cellgarth2-close", and whenever a client opens it (weston-debug
 * cellgarth2-close, with weston started with --debug), weston asks every
 * top-level window titled "Cellgarth 2" to close, as a click on its close
 * button would, and the stream says how many it asked. Weston's headless
 * backend has no seat, so no input could ask instead. */
#include <libweston/desktop.h>
#include <libweston/libweston.h>
#include <libweston/weston-log.h>

#include <string.h>

static void close_windows(struct weston_log_subscription* subscription, void* data)
{
    struct weston_compositor* compositor = data;
    struct weston_layer* layer;
    struct weston_view* view;
    int asked = 0;
    wl_list_for_each(layer, &compositor->layer_list, link)
    {
        wl_list_for_each(view, &layer->view_list.link, layer_link.link)
        {
            struct weston_desktop_surface* window = weston_surface_get_desktop_surface(view->surface);
            const char* title = window ? weston_desktop_surface_get_title(window) : NULL;
            if (title && strcmp(title, "Cellgarth 2") == 0) {
                weston_desktop_surface_close(window);
                asked++;
            }
        }
    }
    weston_log_subscription_printf(subscription, "asked %d window(s) to close\n", asked);
    weston_log_subscription_complete(subscription);
}

WL_EXPORT int wet_module_init(struct weston_compositor* compositor, int* argc, char* argv[])
{
    (void)argc;
    (void)argv;
    return weston_compositor_add_log_scope(compositor, "cellgarth2-close",
                                           "Asks the windows titled \"Cellgarth 2\" to close\n", close_windows, NULL,
                                           compositor)
               ? 0
               : -1;
}
