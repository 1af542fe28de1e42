Object.defineProperty(window, '__HALVO_EVENT_PLUGIN_INTERNALS__', {
  value: {
    unregisterListener: (event, eventId) => {
      const listeners = window['__internal_unstable_listeners_object_id__']
      const eventListeners = listeners && listeners[event]
      if (!eventListeners) {
        return
      }
      const listener = eventListeners[eventId]
      if (!listener) {
        return
      }
      delete eventListeners[eventId]
      window.__HALVO_INTERNALS__.unregisterCallback(listener.handlerId)
    }
  }
})
