// Delivers a host event to the page's listeners that it names.
;(function () {
  function dispatch(eventData, ids) {
    const listeners = window['__internal_unstable_listeners_object_id__']
    const eventListeners = listeners && listeners[eventData.event]
    if (!eventListeners) {
      return
    }
    for (const id of ids) {
      const listener = eventListeners[id]
      if (listener) {
        // Each listener gets its own event record, so a kept record keeps its own id.
        window.__HALVO_INTERNALS__.runCallback(listener.handlerId, { ...eventData, id })
      }
    }
  }

  Object.defineProperty(window, '__internal_unstable_listeners_function_id__', {
    value: dispatch
  })
})()
