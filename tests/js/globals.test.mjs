import assert from 'node:assert/strict'
import { test } from 'node:test'

import { createPage, fixture } from './page.mjs'

// Defined with a value only: read-only, non-enumerable, non-configurable.
function assertValueOnly(page, name, value) {
  const d = page.run(`Object.getOwnPropertyDescriptor(window, ${JSON.stringify(name)})`)
  assert.ok(d, name)
  assert.equal(d.value, value, name)
  assert.deepEqual([d.writable, d.enumerable, d.configurable, 'get' in d], [false, false, false, false], name)
}

test('globals are read-only, hidden and fixed', () => {
  const page = createPage()
  assertValueOnly(page, 'isHalvo', true)
  for (const name of [
    '__HALVO_INTERNALS__',
    '__HALVO_EVENT_PLUGIN_INTERNALS__',
    '__internal_unstable_listeners_function_id__'
  ]) {
    assertValueOnly(page, name, page.run(`window[${JSON.stringify(name)}]`))
  }
  assert.equal(typeof page.run('window.__internal_unstable_listeners_function_id__'), 'function')
  assert.deepEqual(page.value('Object.keys(window.__HALVO_EVENT_PLUGIN_INTERNALS__)'), ['unregisterListener'])
  // The listeners object appears only with the first listener.
  assert.equal(page.run(`Object.getOwnPropertyDescriptor(window, '__internal_unstable_listeners_object_id__')`), undefined)

  page.run('"use strict"; try { window.isHalvo = false } catch (e) {}')
  assert.equal(page.run('window.isHalvo'), true)
})

test('the bridge object has its members in order', () => {
  const page = createPage()
  assert.deepEqual(page.value('Object.keys(window.__HALVO_INTERNALS__)'), [
    'plugins',
    'postMessage',
    'metadata',
    '__HALVO_PATTERN__',
    'ipc',
    'convertFileSrc',
    'transformCallback',
    'unregisterCallback',
    'runCallback',
    'callbacks',
    'invoke'
  ])
  assert.deepEqual(page.run('JSON.stringify(window.__HALVO_INTERNALS__.metadata)'),
    '{"currentWindow":{"label":"main"},"currentWebview":{"label":"main"}}')
  assert.equal(page.run('window.__HALVO_INTERNALS__.__HALVO_PATTERN__.pattern'), 'brownfield')
  assert.equal(page.run('Object.isFrozen(window.__HALVO_INTERNALS__.__HALVO_PATTERN__)'), true)
  assert.equal(page.run('Object.isFrozen(window.__HALVO_INTERNALS__.ipc)'), true)
  assert.equal(page.run('JSON.stringify(window.__HALVO_INTERNALS__.plugins)'), '{}')
})

test('an existing bridge object is kept', () => {
  const page = createPage({
    before: `Object.defineProperty(window, '__HALVO_INTERNALS__', { value: { plugins: { early: 1 } } })`
  })
  assert.equal(page.run('window.__HALVO_INTERNALS__.plugins.early'), 1)
  assert.equal(typeof page.run('window.__HALVO_INTERNALS__.invoke'), 'function')
})

test('the invoke key is reachable from no global and shown by no function', () => {
  const page = createPage()
  const key = fixture.invokeKey
  const seen = new Set()
  const leaks = []
  const visit = (value, path, depth) => {
    if (depth > 8 || value === null || (typeof value !== 'object' && typeof value !== 'function')) {
      if (typeof value === 'string' && value.includes(key)) leaks.push(path)
      return
    }
    if (seen.has(value)) return
    seen.add(value)
    if (typeof value === 'function') {
      const source = page.run('Function.prototype.toString').call(value)
      if (source.includes(key)) leaks.push(`${path} (source)`)
    }
    if (value instanceof Map || page.run('(v) => v instanceof Map')(value)) {
      for (const [k, v] of value) visit(v, `${path}.get(${String(k)})`, depth + 1)
    }
    for (const name of Reflect.ownKeys(value)) {
      let child
      try {
        const d = Reflect.getOwnPropertyDescriptor(value, name)
        child = 'value' in d ? d.value : d.get
      } catch {
        continue
      }
      visit(child, `${path}.${String(name)}`, depth + 1)
    }
    visit(Reflect.getPrototypeOf(value), `${path}.__proto__`, depth + 1)
  }
  visit(page.context, 'window', 0)
  assert.ok(seen.size > 100, 'the walk reached the globals')
  assert.ok(seen.has(page.run('window.__HALVO_INTERNALS__.postMessage')))
  assert.deepEqual(leaks, [])
})

test('the prototype freeze comes only with its setting', () => {
  assert.equal(createPage().run('Object.isFrozen(Object.prototype)'), false)
  const frozen = createPage({ variant: 'frozen' })
  assert.equal(frozen.run('Object.isFrozen(Object.prototype)'), true)
  frozen.run(`window.__HALVO_INTERNALS__.invoke('c', { a: 1 })`)
  assert.equal(frozen.fetches[0].init.body, '{"a":1}')
})
