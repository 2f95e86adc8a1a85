// What a flow reads or does on the service's side: mail written to the outbox, administrators made with
// the server's own command. scripts/test-ui.sh names the data folder and the binary.
import { execFileSync } from 'node:child_process'
import { readdirSync, readFileSync, statSync } from 'node:fs'
import { join } from 'node:path'
import { expect } from './harness.mjs'
import { waitFor } from './helpers.mjs'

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

/** The path of the invitation link in the latest mail to `email`, waiting for the mail to arrive. */
export async function invitationPath(email, { after = 0 } = {}) {
  await waitFor(async () => mailsTo(email).length > after, `an invitation mail reaches ${email}`)
  const mail = mailsTo(email).at(-1)
  const m = /\/invite\/([A-Za-z0-9_-]+)/.exec(mail.replace(/=\r?\n/g, ''))
  expect(m, `the mail carries an invitation link:\n${mail}`)
  return `/invite/${m[1]}`
}

/** Makes the account with this address an administrator. */
export function grantAdmin(email) {
  const server = process.env.ORVELLA_E2E_SERVER
  expect(server, 'ORVELLA_E2E_SERVER names the server binary (scripts/test-ui.sh sets it)')
  execFileSync(server, ['admin', 'grant', email], {
    env: { ...process.env, ORVELLA_DATA_DIR: dataDir(), ASAN_OPTIONS: 'detect_leaks=0' },
    stdio: 'pipe',
  })
}
