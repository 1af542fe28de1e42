import assert from 'node:assert/strict'
import { test } from 'node:test'

import { createPage, fixture, press } from './page.mjs'

// What the host's listen script does: the listeners object and per-event objects without
// prototype, each listener a configurable property.
function listen(page, event, eventId, handlerId) {
  page.run(`(() => {
    const name = '__internal_unstable_listeners_object_id__'
    if (!window[name]) Object.defineProperty(window, name, { value: Object.create(null) })
    const listeners = window[name]
    if (!listeners[${JSON.stringify(event)}]) listeners[${JSON.stringify(event)}] = Object.create(null)
    Object.defineProperty(listeners[${JSON.stringify(event)}], ${eventId}, {
      value: { target: { kind: 'Any' }, handlerId: ${handlerId} }, configurable: true })
  })()`)
}

test('an event reaches each listed listener with its own id', () => {
  const page = createPage()
  page.nextIds.push(501, 502)
  page.run(`var got = []
    window.__HALVO_INTERNALS__.transformCallback((e) => got.push(e))
    window.__HALVO_INTERNALS__.transformCallback((e) => got.push(e))`)
  listen(page, 'halvo://resize', 1, 501)
  listen(page, 'halvo://resize', 2, 502)
  listen(page, 'halvo://move', 3, 502)
  page.run(fixture.host.event) // to listeners [1, 2, 3] of "halvo://resize"
  assert.deepEqual(page.value('got'), [
    { event: 'halvo://resize', payload: { width: 10, height: 20 }, id: 1 },
    { event: 'halvo://resize', payload: { width: 10, height: 20 }, id: 2 }
  ])

  // Unregistering removes the listener and its callback; the other keeps receiving.
  page.run(`window.__HALVO_EVENT_PLUGIN_INTERNALS__.unregisterListener('halvo://resize', 1)`)
  assert.equal(page.run('window.__HALVO_INTERNALS__.callbacks.has(501)'), false)
  page.run(fixture.host.event)
  assert.deepEqual(page.value('got.map((e) => e.id)'), [1, 2, 2])
  assert.equal(page.console.warn.length, 0)

  page.run(`window.__HALVO_EVENT_PLUGIN_INTERNALS__.unregisterListener('halvo://resize', 1)
    window.__HALVO_EVENT_PLUGIN_INTERNALS__.unregisterListener('halvo://none', 1)`)
})

test('an event without listeners does nothing', () => {
  const page = createPage()
  page.run(fixture.host.event)
  page.run(`window.__HALVO_EVENT_PLUGIN_INTERNALS__.unregisterListener('halvo://resize', 1)`)
  listen(page, 'halvo://move', 1, 7)
  page.run(fixture.host.event)
  assert.deepEqual(page.console.warn, [])
})

test('drag regions', () => {
  const cases = [
    { attribute: '', detail: 1, command: 'start_dragging' },
    { attribute: 'true', detail: 2, command: 'internal_toggle_maximize' },
    { attribute: 'false', detail: 1 },
    { attribute: undefined, detail: 1 },
    { attribute: '', detail: 3 },
    { attribute: '', detail: 0 },
    { attribute: '', detail: 1, button: 2 },
    { attribute: '', detail: 1, button: 1 }
  ]
  for (const c of cases) {
    const page = createPage()
    const effects = press(page, c)
    const what = JSON.stringify(c)
    if (c.command) {
      assert.deepEqual(effects, { prevented: true, stopped: true }, what)
      assert.equal(page.fetches.length, 1, what)
      assert.equal(page.fetches[0].url, `ipc://localhost/plugin%3Awindow%7C${c.command}`, what)
      assert.equal(page.fetches[0].init.body, '{}', what)
    } else {
      assert.deepEqual(effects, { prevented: false, stopped: false }, what)
      assert.equal(page.fetches.length, 0, what)
    }
  }
})
