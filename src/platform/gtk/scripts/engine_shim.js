// window.ipc: the page's way to post a message to the host. The message travels as the detail
// of a DOM event on the document, where the host's relay (in a script world of its own, out of
// the page's reach) picks it up and hands it on together with the posting frame's origin.
;(function () {
  const dispatch = EventTarget.prototype.dispatchEvent
  const Custom = CustomEvent
  const doc = document
  function postMessage(message) {
    dispatch.call(doc, new Custom('halvo-ipc-message', { detail: message }))
  }
  Object.defineProperty(window, 'ipc', { value: Object.freeze({ postMessage }) })
})()
