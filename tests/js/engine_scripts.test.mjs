// The engine layer's own scripts: the window.ipc shim (page world) and the relay (the host's
// script world), run together against one fake document as the two worlds share it.
import assert from 'node:assert/strict'
import fs from 'node:fs'
import test from 'node:test'
import vm from 'node:vm'

const source = (name) =>
  fs.readFileSync(new URL(`../../src/platform/gtk/scripts/${name}.js`, import.meta.url), 'utf8')

function worlds({ origin = 'http://127.0.0.1:8000', top = true } = {}) {
  const document = new EventTarget()
  const posted = []
  const page = vm.createContext({ document, EventTarget, CustomEvent })
  vm.runInContext('var window = globalThis', page)
  vm.runInContext(source('engine_shim'), page)
  const relay = vm.createContext({
    document,
    self: { origin },
    webkit: { messageHandlers: { halvoIpc: { postMessage: (m) => posted.push(structuredClone(m)) } } }
  })
  vm.runInContext('var window = globalThis', relay)
  relay.top = top ? relay : {}
  vm.runInContext(source('ipc_relay'), relay)
  return { page, posted, run: (code) => vm.runInContext(code, page) }
}

test('window.ipc is a fixed, frozen object whose postMessage reaches the relay', () => {
  const { page, posted, run } = worlds()
  const descriptor = Object.getOwnPropertyDescriptor(page, 'ipc')
  assert.equal(descriptor.writable, false)
  assert.equal(descriptor.configurable, false)
  assert.equal(descriptor.enumerable, false)
  assert.ok(Object.isFrozen(page.ipc))
  run("window.ipc = null; window.ipc.postMessage('{\"cmd\":\"x\"}')")
  assert.deepEqual(posted, ['http://127.0.0.1:8000\n{"cmd":"x"}'])
})

test('the relay passes strings only and labels each with its own frame', () => {
  const { posted, run } = worlds({ origin: 'null', top: false })
  run('window.ipc.postMessage({ cmd: 1 }); window.ipc.postMessage(5); window.ipc.postMessage("m\\nx")')
  assert.deepEqual(posted, ['null\nm\nx'])
})
