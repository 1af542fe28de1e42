import assert from 'node:assert/strict'
import { test } from 'node:test'

import { createPage, fixture, reply, settle } from './page.mjs'

const key = fixture.invokeKey

test('invoke posts the command to the request scheme with its headers', async () => {
  const page = createPage()
  page.nextIds.push(11, 12)
  const result = page.run(
    `window.__HALVO_INTERNALS__.invoke('plugin:window|title', { a: 1 }, {
       headers: { 'X-Page': 'kept', 'content-type': 'text/evil', 'halvo-invoke-key': 'forged',
                  'Halvo-Callback': '99' } })`
  )
  assert.equal(page.fetches.length, 1)
  const [fetch] = page.fetches
  assert.equal(fetch.url, 'ipc://localhost/plugin%3Awindow%7Ctitle')
  assert.equal(fetch.init.method, 'POST')
  assert.equal(fetch.init.body, '{"a":1}')
  assert.deepEqual(fetch.headers, {
    'content-type': 'application/json',
    'halvo-callback': '11',
    'halvo-error': '12',
    'halvo-invoke-key': key,
    'x-page': 'kept'
  })
  reply(fetch, 'Velmar')
  assert.equal(await result, 'Velmar')
  // Both callbacks of the call are gone once it is answered.
  assert.equal(page.run('window.__HALVO_INTERNALS__.callbacks.size'), 0)
})

test('payloads are encoded by kind', async () => {
  const cases = [
    ['undefined', 'application/json', '{}'],
    ['null', 'application/json', 'null'],
    [
      `({ m: new Map([['k', 1]]), u: new Uint8Array([1, 2]), b: new Uint8Array([3, 4]).buffer,
          own: { __HALVO_TO_IPC_KEY__: () => 'wire form' }, n: [5] })`,
      'application/json',
      '{"m":{"k":1},"u":[1,2],"b":[3,4],"own":"wire form","n":[5]}'
    ],
    [
      `(new (class { __HALVO_TO_IPC_KEY__() { return { v: 7 } } })())`,
      'application/json',
      '{"v":7}'
    ]
  ]
  for (const [payload, type, body] of cases) {
    const page = createPage()
    page.run(`window.__HALVO_INTERNALS__.invoke('c', ${payload})`)
    assert.equal(page.fetches[0].headers['content-type'], type, payload)
    assert.equal(page.fetches[0].init.body, body, payload)
  }

  // Byte buffers, views and arrays go unchanged as raw bytes.
  for (const payload of ['new Uint8Array([1, 2])', 'new ArrayBuffer(4)', 'new DataView(new ArrayBuffer(2))', '[1, 2]']) {
    const page = createPage()
    page.run(`var sent = ${payload}; window.__HALVO_INTERNALS__.invoke('c', sent)`)
    assert.equal(page.fetches[0].headers['content-type'], 'application/octet-stream', payload)
    assert.equal(page.fetches[0].init.body, page.run('sent'), payload)
  }
})

test('responses settle the promise by Halvo-Response and content type', async () => {
  const cases = [
    { status: 200, headers: { 'Halvo-Response': 'ok', 'Content-Type': 'application/json' }, body: '[1,{"a":2}]', resolved: [1, { a: 2 }] },
    { status: 200, headers: { 'Halvo-Response': 'error', 'Content-Type': 'application/json' }, body: '"Command x not allowed by ACL"', rejected: 'Command x not allowed by ACL' },
    { status: 500, headers: { 'Content-Type': 'text/plain' }, body: 'missing Origin header', rejected: 'missing Origin header' },
    { status: 200, headers: { 'Halvo-Response': 'ok', 'Content-Type': 'application/json, text/plain' }, body: '5', resolved: 5 },
    { status: 200, headers: { 'Halvo-Response': 'OK', 'Content-Type': 'application/json' }, body: '1', rejected: 1 }
  ]
  for (const c of cases) {
    const page = createPage()
    const result = page.run(`window.__HALVO_INTERNALS__.invoke('c')`)
    page.fetches[0].respond(c.body, { status: c.status, headers: c.headers })
    if ('resolved' in c) assert.deepEqual(await result, c.resolved)
    else await assert.rejects(result, (e) => { assert.equal(e, c.rejected); return true })
  }

  const page = createPage()
  const raw = page.run(`window.__HALVO_INTERNALS__.invoke('c')`)
  page.fetches[0].respond(new Uint8Array([9, 8, 7]), {
    headers: { 'Halvo-Response': 'ok', 'Content-Type': 'application/octet-stream' }
  })
  const buffer = await raw
  assert.equal(Object.prototype.toString.call(buffer), '[object ArrayBuffer]')
  assert.deepEqual([...new Uint8Array(buffer)], [9, 8, 7])
})

test('a failed request moves the document to posted messages', async () => {
  const page = createPage()
  page.nextIds.push(21, 22)
  const result = page.run(
    `window.__HALVO_INTERNALS__.invoke('plugin:app|version', new Map([['a', 1]]), { headers: { 'X-A': 'b' } })`
  )
  const failure = new TypeError('Failed to fetch')
  page.fetches[0].fail(failure)
  await settle()

  assert.equal(page.console.warn.length, 1)
  assert.deepEqual(page.console.warn[0], [
    'IPC custom protocol failed, Halvo will now use the postMessage interface instead',
    failure
  ])
  assert.equal(page.posted.length, 1)
  assert.equal(typeof page.posted[0], 'string')
  assert.deepEqual(JSON.parse(page.posted[0]), {
    cmd: 'plugin:app|version',
    callback: 21,
    error: 22,
    options: { headers: { 'X-A': 'b' }, customProtocolIpcBlocked: true },
    payload: { a: 1 },
    __HALVO_INVOKE_KEY__: key
  })

  // The host answers by script; later calls skip the request scheme altogether.
  page.run('window.__HALVO_INTERNALS__.runCallback(21, "1.0.0")')
  assert.equal(await result, '1.0.0')
  page.run(`window.__HALVO_INTERNALS__.invoke('c', new Uint8Array([1]))`)
  assert.equal(page.fetches.length, 1)
  assert.equal(page.posted.length, 2)
  const second = JSON.parse(page.posted[1])
  assert.deepEqual(second.payload, [1])
  assert.equal(second.options.customProtocolIpcBlocked, true)
})

test('an unreadable reply is logged and the command is not sent again', async () => {
  const page = createPage()
  page.run(`window.__HALVO_INTERNALS__.invoke('c')`)
  page.fetches[0].respond('not json', {
    headers: { 'Halvo-Response': 'ok', 'Content-Type': 'application/json' }
  })
  await settle()
  assert.equal(page.fetches.length, 1)
  assert.equal(page.posted.length, 0)
  assert.equal(page.console.warn.length, 0)
  assert.equal(page.console.error.length, 1)
  assert.equal(page.console.error[0][0].name, 'SyntaxError')
})

test('the address form follows the engine', () => {
  const custom = createPage()
  assert.equal(
    custom.run(`window.__HALVO_INTERNALS__.convertFileSrc('/a b/c?.png')`),
    'asset://localhost/%2Fa%20b%2Fc%3F.png'
  )
  assert.equal(custom.run(`window.__HALVO_INTERNALS__.convertFileSrc('x', 'media')`), 'media://localhost/x')

  const localhost = createPage({ variant: 'localhost' })
  assert.equal(
    localhost.run(`window.__HALVO_INTERNALS__.convertFileSrc('/a b')`),
    'https://asset.localhost/%2Fa%20b'
  )
  localhost.run(`window.__HALVO_INTERNALS__.invoke('plugin:event|emit')`)
  assert.equal(localhost.fetches[0].url, 'https://ipc.localhost/plugin%3Aevent%7Cemit')
})
