// What a flow reads or does on the service's side: mail written to the outbox, administrators made with
// the server's own command. scripts/test-ui.sh names the data folder and the binary.
import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { BASE, expect, uniqueEmail } from './harness.mjs'
import { PASSWORD, waitFor } from './helpers.mjs'

function dataDir() {
  const dir = process.env.ORVELLA_E2E_DATA_DIR
  expect(dir, 'ORVELLA_E2E_DATA_DIR names the data folder of the service under test (scripts/test-ui.sh sets it)')
  return dir
}

/** Every mail sent to `email` so far, oldest first. */
export function mailsTo(email) {
  const outbox = join(dataDir(), 'outbox')
  let files
  try {
    files = readdirSync(outbox).filter((f) => f.endsWith('.eml'))
  } catch {
    return []
  }
  return files
    .map((f) => ({ path: join(outbox, f), at: statSync(join(outbox, f)).mtimeMs }))
    .sort((a, b) => a.at - b.at || a.path.localeCompare(b.path))
    .map((f) => readFileSync(f.path, 'utf8'))
    .filter((text) => new RegExp(`^To:.*${email.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')}`, 'mi').test(text))
}

/** The link matching `pattern` in the latest mail to `email` that has one, once more than `after` such mails came. */
async function linkPath(email, pattern, what, after) {
  const withLink = () => mailsTo(email).map((m) => m.replace(/=\r?\n/g, '')).filter((m) => pattern.test(m))
  await waitFor(async () => withLink().length > after, `${what} reaches ${email}`)
  return pattern.exec(withLink().at(-1))[0]
}

/** The path of the invitation link in the latest invitation mail to `email`, waiting for the mail to arrive. */
export const invitationPath = (email, { after = 0 } = {}) => linkPath(email, /\/invite\/[A-Za-z0-9_-]+/, 'an invitation mail', after)

/** The path of the address confirmation link in the latest such mail to `email`. */
export const confirmationPath = (email, { after = 0 } = {}) =>
  linkPath(email, /\/verify-email\?token=[A-Za-z0-9_-]+/, 'an address confirmation mail', after)

/** Makes the account with this address an administrator. */
export function grantAdmin(email) {
  const server = process.env.ORVELLA_E2E_SERVER
  expect(server, 'ORVELLA_E2E_SERVER names the server binary (scripts/test-ui.sh sets it)')
  execFileSync(server, ['admin', 'grant', email], {
    env: { ...process.env, ORVELLA_DATA_DIR: dataDir(), ASAN_OPTIONS: 'detect_leaks=0' },
    stdio: 'pipe',
  })
}

/** A new account registered through the API whose address is confirmed by the link mailed to it, as joining
 *  a workspace requires. */
export async function verifiedAccount(name) {
  const email = uniqueEmail(name.split(' ')[0].toLowerCase())
  const r = await fetch(`${BASE}/api/auth/register`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ email, password: PASSWORD, name }),
  })
  expect(r.ok, `registration answered ${r.status}`)
  const { token } = await r.json()
  const link = await confirmationPath(email)
  const v = await fetch(`${BASE}/api/auth/verify-email`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ token: new URL(link, BASE).searchParams.get('token') }),
  })
  expect(v.ok, `confirming the address answered ${v.status}`)
  return { email, name, token }
}
