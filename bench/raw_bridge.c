/* The reference for the bridge benchmarks: the same engine with nothing of the product in it.
 * A bare custom scheme "rawecho" answers a POST to rawecho://localhost/echo with its body and
 * rawecho://localhost/large with 1 MiB of bytes; a bare script message handler "raw" answers
 * each posted string by evaluating window.__rawReply(<the string>) in the page.
 *
 * Usage: raw_bridge [page address]; without one, the address in VELMAR_TEST_DASHBOARD. */
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <string.h>
#include <webkit2/webkit2.h>

/* 1u << 20 is 1,048,576 bytes: the size of the buffer main fills and of every /large reply. */
#define LARGE_SIZE (1u << 20)

/* Built once in main before the scheme is registered and released only after gtk_main returns;
   every /large request is answered from this same buffer. */
static GBytes *large_body;

/* Wraps the body in a memory stream of known length and finishes the request with it. The type
   goes out both as the response content type and as a header, beside a wildcard allow-origin
   header, so a page of any origin may read the reply. */
static void respond(WebKitURISchemeRequest *request, GBytes *body, const char *type) {
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, (gint64)g_bytes_get_size(body));
  SoupMessageHeaders *headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  soup_message_headers_append(headers, "Content-Type", type);
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
}

/* Completion of the splice started in on_scheme: source is the memory sink and data is the extra
   request reference taken there. */
static void body_read(GObject *source, GAsyncResult *result, gpointer data) {
  WebKitURISchemeRequest *request = data;
  g_autoptr(GError) error = NULL;
  /* The splice returns the bytes moved or -1; on failure the request is finished with the error
     instead of a body. */
  if (g_output_stream_splice_finish(G_OUTPUT_STREAM(source), result, &error) < 0) {
    webkit_uri_scheme_request_finish_error(request, error);
  } else {
    g_autoptr(GBytes) body = g_memory_output_stream_steal_as_bytes(G_MEMORY_OUTPUT_STREAM(source));
    respond(request, body, "application/json");
  }
  /* Drops the sink created in on_scheme and the request reference given to the splice, on both
     paths. */
  g_object_unref(source);
  g_object_unref(request);
}

/* /large is answered at once from the shared buffer; any other path echoes the request body back
   as JSON. */
static void on_scheme(WebKitURISchemeRequest *request, gpointer data) {
  (void)data;
  const char *path = webkit_uri_scheme_request_get_path(request);
  if (path && strcmp(path, "/large") == 0) {
    respond(request, large_body, "application/octet-stream");
    return;
  }
  g_autoptr(GInputStream) body = webkit_uri_scheme_request_get_http_body(request);
  /* A request with no body, such as a GET, gets an empty reply rather than an error. */
  if (!body) {
    g_autoptr(GBytes) empty = g_bytes_new(NULL, 0);
    respond(request, empty, "application/json");
    return;
  }
  /* The body is copied asynchronously into a growing memory sink, and both streams are closed when
     it ends. The ref keeps the request alive until body_read finishes it. */
  GOutputStream *sink = g_memory_output_stream_new_resizable();
  g_output_stream_splice_async(
      sink, body, G_OUTPUT_STREAM_SPLICE_CLOSE_SOURCE | G_OUTPUT_STREAM_SPLICE_CLOSE_TARGET,
      G_PRIORITY_DEFAULT, NULL, body_read, g_object_ref(request));
}

static void on_message(WebKitUserContentManager *manager, WebKitJavascriptResult *result,
                       gpointer data) {
  (void)manager;
  WebKitWebView *view = data;
  /* The text is placed unquoted as the call's argument, so a page posting the string {"a":1} runs
     window.__rawReply({"a":1}). */
  g_autofree char *text = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  g_autofree char *script = g_strconcat("window.__rawReply(", text, ")", NULL);
  /* No cancellable and no callback, so the script's result and any error are ignored. */
  webkit_web_view_evaluate_javascript(view, script, -1, NULL, NULL, NULL, NULL, NULL);
}

int main(int argc, char **argv) {
  gtk_init(&argc, &argv);
  const char *address = argc > 1 ? argv[1] : g_getenv("VELMAR_TEST_DASHBOARD");
  if (!address) {
    g_printerr("usage: raw_bridge [page address]\n");
    return 2;
  }
  guint8 *bytes = g_malloc(LARGE_SIZE);
  /* Repeating fill: i=0 gives 7, i=1 gives 38, i=8 gives 255 % 251 = 4. */
  for (guint32 i = 0; i < LARGE_SIZE; ++i) bytes[i] = (guint8)((i * 31u + 7u) % 251u);
  /* Takes ownership of bytes; they are freed with large_body after the loop. */
  large_body = g_bytes_new_take(bytes, LARGE_SIZE);

  WebKitWebContext *context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "rawecho", on_scheme, NULL, NULL);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "rawecho");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "rawecho");

  WebKitUserContentManager *manager = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(manager, "raw");
  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_title(GTK_WINDOW(window), "raw bridge");
  GtkWidget *view = webkit_web_view_new_with_user_content_manager(manager);
  /* The "::raw" detail limits this to messages for the handler registered above; the view is
     passed so on_message can run scripts in it. */
  g_signal_connect(manager, "script-message-received::raw", G_CALLBACK(on_message), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address);
  gtk_main();
  g_bytes_unref(large_body);
  return 0;
}
