import assert from 'node:assert/strict'
import { test } from 'node:test'

import { createPage, fixture, reply, settle } from './page.mjs'

const host = fixture.host

test('callbacks: once, kept, empty, and unknown identifiers', () => {
  const page = createPage()
  page.run(`
    var calls = []
    var once = window.__HALVO_INTERNALS__.transformCallback((d) => {
      calls.push(['once', d, window.__HALVO_INTERNALS__.callbacks.has(once)]); return 'r' }, true)
    var kept = window.__HALVO_INTERNALS__.transformCallback((d) => { calls.push(['kept', d]) })
    var empty = window.__HALVO_INTERNALS__.transformCallback(undefined, true)
  `)
  assert.equal(page.run('window.__HALVO_INTERNALS__.callbacks.get(once)(1)'), 'r')
  page.run('window.__HALVO_INTERNALS__.runCallback(kept, 2); window.__HALVO_INTERNALS__.runCallback(kept, 3)')
  assert.equal(page.run('window.__HALVO_INTERNALS__.callbacks.get(empty)(4)'), undefined)
  // A once-callback is gone before it runs.
  assert.equal(page.run('JSON.stringify(calls)'), '[["once",1,false],["kept",2],["kept",3]]')
  assert.equal(page.run('window.__HALVO_INTERNALS__.callbacks.has(empty)'), false)

  page.run('window.__HALVO_INTERNALS__.runCallback(once, 5)')
  assert.equal(page.console.warn.length, 1)
  const warning = page.console.warn[0][0]
  assert.match(warning, new RegExp(`callback id ${page.run('once')}\\b`))
  assert.match(warning, /reloaded while the host was still working on an asynchronous request/)

  page.run('window.__HALVO_INTERNALS__.unregisterCallback(kept); window.__HALVO_INTERNALS__.runCallback(kept, 6)')
  assert.equal(page.console.warn.length, 2)
})

test('host reply scripts reach their callbacks', async () => {
  const page = createPage()
  page.nextIds.push(1001)
  page.run('var got = []; window.__HALVO_INTERNALS__.transformCallback((d) => got.push(d))')

  page.run(host.largeReply)
  assert.ok(host.largeReply.includes("JSON.parse('"))
  assert.deepEqual(page.value('got[0]'), JSON.parse(host.largeReplyJson))

  // The reply fetch script fetches the stored body and hands it to the same callback.
  page.run(host.replyFetch)
  const [fetch] = page.fetches
  assert.equal(fetch.url, 'ipc://localhost/plugin%3A__HALVO_CHANNEL__%7Cfetch')
  assert.equal(fetch.headers['halvo-channel-id'], '77')
  assert.equal(fetch.init.body, 'null')
  reply(fetch, { big: true })
  await settle()
  assert.deepEqual(page.value('got[1]'), { big: true })
})

test('channel scripts deliver messages with their indexes', async () => {
  const page = createPage()
  page.nextIds.push(1002)
  page.run('var got = []; window.__HALVO_INTERNALS__.transformCallback((d) => got.push(d))')
  page.run(host.channelJson)
  page.run(host.channelRaw)
  page.run(host.channelFetch)
  page.fetches[0].respond(new Uint8Array([4, 5]), {
    headers: { 'Halvo-Response': 'ok', 'Content-Type': 'application/octet-stream' }
  })
  await settle()
  page.run(host.channelEnd)
  assert.equal(page.fetches[0].headers['halvo-channel-id'], '78')
  const got = page.value('got')
  assert.equal(got.length, 4)
  assert.deepEqual(got[0], { message: { a: [1, 'x'] }, index: 0 })
  assert.deepEqual([...new Uint8Array(got[1].message)], [0, 7, 255])
  assert.equal(got[1].index, 1)
  assert.deepEqual([...new Uint8Array(got[2].message)], [4, 5])
  assert.equal(got[2].index, 2)
  assert.deepEqual(got[3], { end: true, index: 3 })
})

test('a failed fetch of stored data is logged', async () => {
  const page = createPage()
  page.run(host.replyFetch)
  reply(page.fetches[0], 'data not found', { ok: false })
  await settle()
  assert.deepEqual(page.console.error, [['data not found']])
})

test('an unreadable message gets its console error', () => {
  const page = createPage()
  page.run(host.consoleError)
  assert.deepEqual(page.console.error, [['JSON error: it\'s "bad"']])
})
