// Runs in the host's own script world in every frame: passes each string the page posts through
// window.ipc to the host, with this frame's origin and whether it is the top document. Page code
// cannot reach this world, so it cannot change what is reported.
;(function () {
  const handler = window.webkit.messageHandlers.halvoIpc
  document.addEventListener('halvo-ipc-message', function (event) {
    const message = event.detail
    if (typeof message !== 'string') return
    handler.postMessage({ message, origin: self.origin, isTop: window === window.top })
  })
})()
