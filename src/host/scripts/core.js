// Callbacks, file addresses and invoke: the page's side of every command.
;(function () {
  const osName = __TEMPLATE_os_name__
  const protocolScheme = __TEMPLATE_protocol_scheme__
  // true: "<protocol>://localhost/<path>" (engines with their own schemes);
  // false: "<scheme word>://<protocol>.localhost/<path>".
  const customSchemeUrls = __TEMPLATE_custom_scheme_urls__

  const callbacks = new Map()

  // One buffer for every draw: a fresh typed array per identifier costs more than the draw.
  const idBuffer = new Uint32Array(1)
  function uid() {
    return window.crypto.getRandomValues(idBuffer)[0]
  }

  function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath)
    return customSchemeUrls
      ? `${protocol}://localhost/${path}`
      : `${protocolScheme}://${protocol}.localhost/${path}`
  }

  function unregisterCallback(id) {
    callbacks.delete(id)
  }

  function transformCallback(callback, once = false) {
    const identifier = uid()
    callbacks.set(identifier, (data) => {
      if (once) {
        unregisterCallback(identifier)
      }
      return callback && callback(data)
    })
    return identifier
  }

  function runCallback(id, data) {
    const callback = callbacks.get(id)
    if (callback) {
      callback(data)
    } else {
      console.warn(
        `[Halvo] Couldn't find callback id ${id}. This can happen when the page was reloaded ` +
          'while the host was still working on an asynchronous request.'
      )
    }
  }

  function invoke(cmd, payload = {}, options) {
    return new Promise(function (resolve, reject) {
      const callback = transformCallback((response) => {
        resolve(response)
        unregisterCallback(error)
      }, true)
      const error = transformCallback((e) => {
        reject(e)
        unregisterCallback(callback)
      }, true)

      window.__HALVO_INTERNALS__.ipc({ cmd, callback, error, payload, options })
    })
  }

  const internals = window.__HALVO_INTERNALS__
  internals.convertFileSrc = convertFileSrc
  internals.transformCallback = transformCallback
  internals.unregisterCallback = unregisterCallback
  internals.runCallback = runCallback
  internals.callbacks = callbacks
  internals.invoke = invoke
})()
