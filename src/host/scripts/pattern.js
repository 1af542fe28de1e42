// The application pattern, deep-frozen.
;(function () {
  function deepFreeze(object) {
    for (const name of Reflect.ownKeys(object)) {
      const value = object[name]
      if ((value && typeof value === 'object') || typeof value === 'function') {
        deepFreeze(value)
      }
    }
    return Object.freeze(object)
  }

  window.__HALVO_INTERNALS__.__HALVO_PATTERN__ = deepFreeze(__TEMPLATE_pattern__)
})()
