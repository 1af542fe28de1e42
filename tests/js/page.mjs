// A fake window for the page scripts: a node vm context whose global is `window`, with a fake
// fetch, a fake window.ipc (the engine shim), a controllable crypto.getRandomValues, a console
// that records, and a document that dispatches mousedown events.
import fs from 'node:fs'
import vm from 'node:vm'

export const fixture = JSON.parse(fs.readFileSync(process.env.VELMAR_PAGE_SCRIPTS, 'utf8'))

// Resolves after pending promise jobs (and their follow-ups) have run.
export const settle = () => new Promise((resolve) => setTimeout(resolve, 0))

export function createPage({ variant = 'default', before } = {}) {
  const context = vm.createContext({})
  const run = (code) => vm.runInContext(code, context)
  // Results as plain values of this realm, for deep comparison.
  const value = (code) => structuredClone(run(code))
  run('var window = globalThis')

  const page = {
    context,
    run,
    value,
    fetches: [], // { url, init, headers (plain object, lower-case names), respond, fail }
    posted: [], // strings given to window.ipc.postMessage
    console: { warn: [], error: [], log: [] },
    mousedown: [],
    nextIds: [], // identifiers crypto.getRandomValues hands out next
    counter: 100
  }

  context.console = {
    warn: (...args) => page.console.warn.push(args),
    error: (...args) => page.console.error.push(args),
    log: (...args) => page.console.log.push(args)
  }
  context.Headers = Headers
  context.fetch = (url, init) =>
    new Promise((resolve, reject) => {
      const headers = {}
      new Headers(init.headers).forEach((value, name) => {
        headers[name] = value
      })
      page.fetches.push({
        url,
        init,
        headers,
        respond: (body, { status = 200, headers: h = {} } = {}) =>
          resolve(new Response(body, { status, headers: h })),
        fail: (error) => reject(error)
      })
    })
  context.crypto = {
    getRandomValues(array) {
      array[0] = page.nextIds.length ? page.nextIds.shift() : ++page.counter
      return array
    }
  }
  context.document = {
    addEventListener(type, listener) {
      if (type === 'mousedown') page.mousedown.push(listener)
    }
  }
  // The engine layer's shim defines window.ipc before the bridge scripts.
  Object.defineProperty(context, 'ipc', {
    value: Object.freeze({ postMessage: (message) => page.posted.push(message) })
  })

  if (before) run(before)
  for (const script of fixture.variants[variant]) run(script)
  return page
}

// A fetch response as the host sends it for a reply.
export function reply(fetch, value, { ok = true } = {}) {
  fetch.respond(JSON.stringify(value), {
    headers: {
      'Halvo-Response': ok ? 'ok' : 'error',
      'Content-Type': 'application/json'
    }
  })
}

// Runs a mousedown on a fake element and reports what the handler did to the event.
export function press(page, { attribute, button = 0, detail = 1 }) {
  const target = {
    hasAttribute: (name) => name === 'data-halvo-drag-region' && attribute !== undefined,
    getAttribute: (name) =>
      name === 'data-halvo-drag-region' && attribute !== undefined ? attribute : null
  }
  const effects = { prevented: false, stopped: false }
  const event = {
    target,
    button,
    detail,
    preventDefault: () => {
      effects.prevented = true
    },
    stopImmediatePropagation: () => {
      effects.stopped = true
    }
  }
  for (const listener of page.mousedown) listener(event)
  return effects
}
