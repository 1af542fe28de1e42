// Sends bridge messages to the host: over the request scheme while it works, by posted message
// once it has failed. The invoke key stays in this closure and on no object.
;(function () {
  const osName = __TEMPLATE_os_name__
  const fetchChannelDataCommand = __TEMPLATE_fetch_channel_data_command__
  const invokeKey = __TEMPLATE_invoke_key__
  let customProtocolIpcFailed = false

  __TEMPLATE_payload_encoder__

  function deliverResponse(response, callback, error) {
    const target = response.headers.get('Halvo-Response') === 'ok' ? callback : error
    const contentType = (response.headers.get('Content-Type') || '').split(',')[0]
    let body
    switch (contentType) {
      case 'application/json':
        body = response.json()
        break
      case 'text/plain':
        body = response.text()
        break
      default:
        body = response.arrayBuffer()
    }
    return body.then((value) => {
      window.__HALVO_INTERNALS__.runCallback(target, value)
    })
  }

  function sendIpcMessage(message) {
    const { cmd, callback, error, payload, options } = message

    if (!customProtocolIpcFailed) {
      const { contentType, data } = processIpcMessage(payload)
      const headers = new Headers((options && options.headers) || {})
      headers.set('Content-Type', contentType)
      headers.set('Halvo-Callback', callback)
      headers.set('Halvo-Error', error)
      headers.set('Halvo-Invoke-Key', invokeKey)
      // Only a failure of the request itself moves the document to posted messages: a command
      // must not run twice because its reply could not be read (that is logged instead).
      fetch(window.__HALVO_INTERNALS__.convertFileSrc(cmd, 'ipc'), {
        method: 'POST',
        body: data,
        headers
      }).then(
        (response) => deliverResponse(response, callback, error),
        (e) => {
          console.warn(
            'IPC custom protocol failed, Halvo will now use the postMessage interface instead',
            e
          )
          customProtocolIpcFailed = true
          sendIpcMessage(message)
        }
      )
        .catch((e) => console.error(e))
    } else {
      const { data } = processIpcMessage({
        cmd,
        callback,
        error,
        options: {
          ...options,
          customProtocolIpcBlocked: customProtocolIpcFailed
        },
        payload,
        __HALVO_INVOKE_KEY__: invokeKey
      })
      window.ipc.postMessage(data)
    }
  }

  window.__HALVO_INTERNALS__.postMessage = sendIpcMessage
})()
