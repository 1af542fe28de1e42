// Turns a payload into a request body and its content type. Byte buffers and arrays go as they
// are; everything else becomes JSON text, with maps, byte arrays and buffers turned into plain
// values and objects that know their own wire form asked for it.
function processIpcMessage(message) {
  if (
    message instanceof ArrayBuffer ||
    ArrayBuffer.isView(message) ||
    Array.isArray(message)
  ) {
    return { contentType: 'application/octet-stream', data: message }
  }
  const data = JSON.stringify(message, (_key, value) => {
    // Most values are not objects: nothing below applies to them.
    if (typeof value !== 'object' || value === null) {
      return value
    }
    if (value instanceof Map) {
      return Object.fromEntries(value.entries())
    }
    if (value instanceof Uint8Array) {
      return Array.from(value)
    }
    if (value instanceof ArrayBuffer) {
      return Array.from(new Uint8Array(value))
    }
    if ('__HALVO_TO_IPC_KEY__' in value) {
      return value['__HALVO_TO_IPC_KEY__']()
    }
    return value
  })
  return { contentType: 'application/json', data }
}
