// A press on an element marked data-halvo-drag-region moves the window (one click) or toggles
// its maximized state (double click). The value "false" turns the mark off.
document.addEventListener('mousedown', (e) => {
  const target = e.target
  if (
    !target ||
    typeof target.hasAttribute !== 'function' ||
    !target.hasAttribute('data-halvo-drag-region') ||
    target.getAttribute('data-halvo-drag-region') === 'false'
  ) {
    return
  }
  if (e.button !== 0 || (e.detail !== 1 && e.detail !== 2)) {
    return
  }
  e.preventDefault()
  e.stopImmediatePropagation()
  const command = e.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging'
  window.__HALVO_INTERNALS__.invoke('plugin:window|' + command)
})
