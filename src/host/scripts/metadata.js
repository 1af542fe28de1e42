// Which window and web view host this document.
window.__HALVO_INTERNALS__.metadata = {
  currentWindow: { label: __TEMPLATE_window_label__ },
  currentWebview: { label: __TEMPLATE_webview_label__ }
}
