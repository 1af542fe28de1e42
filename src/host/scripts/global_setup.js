// Marks the document as hosted and creates the bridge object once.
Object.defineProperty(window, 'isHalvo', { value: true })

if (!('__HALVO_INTERNALS__' in window)) {
  Object.defineProperty(window, '__HALVO_INTERNALS__', { value: { plugins: {} } })
}
