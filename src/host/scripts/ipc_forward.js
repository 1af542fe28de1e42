// The one entry point of every bridge message: forwards it unchanged to the transport.
;(function () {
  window.__HALVO_INTERNALS__.ipc = Object.freeze(function ipc(message) {
    return window.__HALVO_INTERNALS__.postMessage(message)
  })
})()
