// The few DevTools calls the desktop bench makes to a Chromium it started with --remote-debugging-port=0
// (the port is in <profile>/DevToolsActivePort). Node's own fetch and WebSocket, no packages.
//
//   node desktop_cdp.mjs cookie <profile> <origin> <name> <value>   set a persistent cookie, then close
//   node desktop_cdp.mjs paint <profile> <origin> [timeout ms]     the page's first contentful paint
//                                                                   (ms since the epoch), or "none"
//   node desktop_cdp.mjs close <profile>                           close the browser cleanly
import { readFileSync } from 'node:fs'
import { join } from 'node:path'

const [command, profile, ...rest] = process.argv.slice(2)
const sleep = (ms) => new Promise((r) => setTimeout(r, ms))

// The same probe the host runs in its own page (host/src/app/startup_trace.cpp).
const PAINT_PROBE =
  "(() => { const e = performance.getEntriesByType('paint').find(p => p.name === 'first-contentful-paint');" +
  ' return e ? performance.timeOrigin + e.startTime : 0 })()'

async function devtools(limitMs = 20000) {
  const until = Date.now() + limitMs
  for (;;) {
    try {
      const [port, path] = readFileSync(join(profile, 'DevToolsActivePort'), 'utf8').trim().split('\n')
      return { port, browser: `ws://127.0.0.1:${port}${path}` }
    } catch (e) {
      if (Date.now() > until) throw new Error(`no DevTools port in ${profile}: ${e.message}`)
      await sleep(50)
    }
  }
}

function session(url) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(url)
    let next = 0
    const waiting = new Map()
    ws.onmessage = (m) => {
      const msg = JSON.parse(m.data)
      const w = waiting.get(msg.id)
      if (!w) return
      waiting.delete(msg.id)
      if (msg.error) w.reject(new Error(JSON.stringify(msg.error)))
      else w.resolve(msg.result)
    }
    ws.onerror = () => reject(new Error(`cannot connect to ${url}`))
    ws.onopen = () =>
      resolve({
        send: (method, params = {}) =>
          new Promise((res, rej) => {
            const id = ++next
            waiting.set(id, { resolve: res, reject: rej })
            ws.send(JSON.stringify({ id, method, params }))
          }),
        close: () => ws.close(),
      })
  })
}

async function pageTarget(port, origin, limitMs) {
  const until = Date.now() + limitMs
  for (;;) {
    try {
      const list = await (await fetch(`http://127.0.0.1:${port}/json/list`)).json()
      const page = list.find((t) => t.type === 'page' && t.url.startsWith(origin))
      if (page) return page.webSocketDebuggerUrl
    } catch {
      // the browser is still starting
    }
    if (Date.now() > until) throw new Error(`no page of ${origin}`)
    await sleep(50)
  }
}

async function main() {
  if (command === 'cookie') {
    const [origin, name, value] = rest
    const { browser } = await devtools()
    const s = await session(browser)
    const expires = Math.floor(Date.now() / 1000) + 30 * 86400
    await s.send('Storage.setCookies', {
      cookies: [{ name, value, url: origin, path: '/', httpOnly: true, sameSite: 'Lax', expires }],
    })
    // A clean close writes the cookie to the profile for the next launch.
    await s.send('Browser.close').catch(() => {})
    s.close()
  } else if (command === 'paint') {
    const [origin, limit = '60000'] = rest
    const limitMs = Number(limit)
    const until = Date.now() + limitMs
    const { port } = await devtools(limitMs)
    const s = await session(await pageTarget(port, origin, limitMs))
    let at = 0
    while (!at && Date.now() < until) {
      const r = await s.send('Runtime.evaluate', { expression: PAINT_PROBE, returnByValue: true }).catch(() => null)
      at = r?.result?.value || 0
      if (!at) await sleep(50)
    }
    s.close()
    console.log(at ? at.toFixed(1) : 'none')
  } else if (command === 'close') {
    const { browser } = await devtools(2000)
    const s = await session(browser)
    await s.send('Browser.close').catch(() => {})
    s.close()
  } else {
    throw new Error(`unknown command ${command}`)
  }
}

main().then(
  () => process.exit(0),
  (e) => {
    console.error(`desktop_cdp: ${e.message}`)
    process.exit(1)
  },
)
