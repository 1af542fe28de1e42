// Runs in the host's own script world in every frame: passes each string the page posts through
// window.ipc to the host, labelled with this frame's origin ("<origin>\n<message>"; a serialized
// origin holds no line break). Page code cannot reach this world, so it cannot change the label.
;(function () {
  const handler = window.webkit.messageHandlers.halvoIpc
  document.addEventListener('halvo-ipc-message', function (event) {
    const message = event.detail
    if (typeof message !== 'string') return
    handler.postMessage(self.origin + '\n' + message)
  })
})()
