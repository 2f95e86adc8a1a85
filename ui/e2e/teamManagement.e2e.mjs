// Running a team over time: an admin leaves on their own, the owner removes a member after a confirm and
// hands the workspace to an admin, and the team's figures read as a list on a phone.
import { expectAccessible } from './a11y.mjs'
import { BASE, expect, newContext, test } from './harness.mjs'
import { registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'
import { confirmationPath, invitationPath, verifiedAccount } from './serverSide.mjs'

const PHONE = { width: 375, height: 740 }

/** Calls the API with the session of the page's context; fails the flow on a refusal. */
function apiOf(page, workspaceId) {
  return async (method, path, data) => {
    const headers = workspaceId ? { 'x-workspace-id': workspaceId } : {}
    const r = await page.request.fetch(path, { method, data, headers })
    expect(r.ok(), `${method} ${path} answered ${r.status()} ${await r.text()}`)
    const text = await r.text()
    return text ? JSON.parse(text) : null
  }
}

async function post(path, body, token) {
  const r = await fetch(`${BASE}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  })
  expect(r.ok, `POST ${path} answered ${r.status} ${await r.text()}`)
}

/** Someone who confirms the address mailed at registration and accepts an invitation, all through the API. */
async function joinThroughApi(ownerApi, workspaceId, name, role) {
  const { email, token } = await verifiedAccount(name)
  await ownerApi('POST', `/api/workspaces/${workspaceId}/invitations`, { email, role })
  await post('/api/invitations/accept', { token: (await invitationPath(email)).split('/').pop() }, token)
  return { email, name }
}

async function switchTo(page, name) {
  await page.getByTestId('workspace-switcher').click()
  await page.getByRole('menuitemcheckbox', { name }).click()
  await page.getByTestId('workspace-switcher').getByText(name).waitFor()
}

test('team management: an admin leaves, a member is removed after a confirm, the owner hands over, the team page on a phone', async ({ page }) => {
  await registerThroughUi(page, 'Olga Owner')
  const name = `Handover Co ${Date.now().toString(36)}`
  const ws = await apiOf(page)('POST', '/api/workspaces', { name, slug: name.toLowerCase().replaceAll(' ', '-'), description: null })
  const ownerApi = apiOf(page, ws.id)
  const adam = await joinThroughApi(ownerApi, ws.id, 'Adam Admin', 'admin')
  await joinThroughApi(ownerApi, ws.id, 'Mia Member', 'member')

  // an admin leaves from the Danger zone, after a confirm, and lands in the personal workspace
  const leaverContext = await newContext()
  try {
    const leaver = await leaverContext.newPage()
    const lea = await registerThroughUi(leaver, 'Lea Leaver')
    await leaver.goto(await confirmationPath(lea.email))
    await leaver.getByRole('heading', { name: 'Email confirmed' }).waitFor()
    await ownerApi('POST', `/api/workspaces/${ws.id}/invitations`, { email: lea.email, role: 'admin' })
    await apiOf(leaver)('POST', '/api/invitations/accept', { token: (await invitationPath(lea.email)).split('/').pop() })
    await leaver.goto('/')
    await switchTo(leaver, name)
    await leaver.goto('/workspace/settings/danger')
    await leaver.getByTestId('danger-leave-card').waitFor()
    expect(await leaver.getByTestId('danger-delete').isDisabled(), 'an admin may leave but not delete')
    await expectAccessible(leaver, 'danger zone of an admin')
    await leaver.getByTestId('danger-leave').click()
    const leave = leaver.getByRole('dialog', { name: 'Leave workspace' })
    await leave.getByText(name).waitFor()
    await expectAccessible(leaver, 'leave workspace dialog')
    await leave.getByRole('button', { name: 'Leave' }).click()
    await toast(leaver, `You left ${name}`)
    await leaver.waitForURL((u) => u.pathname === '/')
    await leaver.getByTestId('workspace-switcher').getByText('Personal').waitFor()
    await leaver.getByTestId('workspace-switcher').click()
    await leaver.getByRole('menuitemcheckbox', { name: 'Personal' }).waitFor()
    expect(!(await leaver.getByRole('menuitemcheckbox', { name }).count()), 'the workspace left is no longer listed')
    await leaver.keyboard.press('Escape')
  } finally {
    await leaverContext.close()
  }

  // the owner's view of who is left; some time tracked gives the team page a row
  await ownerApi('POST', '/api/time-entries/start', { description: 'Handover notes' })
  await ownerApi('POST', '/api/time-entries/stop', {})
  await page.goto('/')
  await switchTo(page, name)
  await page.goto('/workspace/settings/members')
  await page.getByText('3 members').waitFor()
  expect(!(await page.getByTestId('member-row').filter({ hasText: 'Lea Leaver' }).count()), 'the admin who left is gone')

  // removing asks first, naming the member; cancelling keeps them
  const mia = page.getByTestId('member-row').filter({ hasText: 'Mia Member' })
  await mia.getByRole('button', { name: 'Actions for Mia Member' }).click()
  await page.getByRole('menuitem', { name: 'Remove' }).click()
  const removal = page.getByRole('dialog', { name: 'Remove member' })
  await removal.getByText(/Remove Mia Member from/).waitFor()
  await expectAccessible(page, 'remove member dialog')
  await removal.getByRole('button', { name: 'Cancel' }).click()
  await removal.waitFor({ state: 'detached' })
  expect((await page.getByText('3 members').count()) === 1, 'cancelling removes no one')
  await mia.getByRole('button', { name: 'Actions for Mia Member' }).click()
  await page.getByRole('menuitem', { name: 'Remove' }).click()
  await removal.getByRole('button', { name: 'Remove' }).click()
  await toast(page, 'Member removed')
  await page.getByText('2 members').waitFor()
  await mia.waitFor({ state: 'detached' })

  // an admin's menu offers the workspace; the owner then becomes an admin
  const heir = page.getByTestId('member-row').filter({ hasText: adam.email })
  await heir.getByRole('button', { name: 'Actions for Adam Admin' }).click()
  const items = await page.getByRole('menuitem').allInnerTexts()
  expect(items.map((t) => t.trim()).join('|') === 'Make owner|Make member|Make viewer|Remove', `an admin's menu, got ${items.join('|')}`)
  await page.getByRole('menuitem', { name: 'Make owner' }).click()
  const handover = page.getByRole('dialog', { name: 'Transfer ownership' })
  await handover.getByText(/Make Adam Admin the owner of/).waitFor()
  await expectAccessible(page, 'transfer ownership dialog')
  await handover.getByRole('button', { name: 'Make owner' }).click()
  await toast(page, 'Ownership transferred')
  await waitFor(async () => (await textOf(heir.getByTestId('member-role'))) === 'owner', 'Adam is listed as the owner')
  const me = page.getByTestId('member-row').filter({ hasText: '(you)' })
  await waitFor(async () => (await textOf(me.getByTestId('member-role'))) === 'admin', 'the former owner is listed as an admin')
  await waitFor(async () => !(await page.getByRole('button', { name: /^Actions for/ }).count()), 'an admin gets no member menus')
  await expectAccessible(page, 'members after the handover')
  await page.getByTestId('tab-danger').click()
  await page.getByTestId('danger-leave-card').waitFor()
  expect(await page.getByTestId('danger-delete').isDisabled(), 'the former owner can no longer delete the workspace')

  // on a phone the team's hours are a list of cards that fit across
  await page.setViewportSize(PHONE)
  await page.goto('/workspace/team')
  await page.getByRole('heading', { level: 1, name: 'Team' }).waitFor()
  const list = page.getByTestId('member-hours-list')
  await list.waitFor()
  expect(!(await page.getByTestId('member-hours').count()), 'no four-column table on a phone')
  const row = list.getByTestId('member-hours-row').filter({ hasText: 'Olga Owner' })
  await row.getByText('This week').waitFor()
  const box = await row.boundingBox()
  expect(box && box.x >= 0 && box.x + box.width <= PHONE.width, `a card fits across the phone, got ${JSON.stringify(box)}`)
  const overflow = await page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth)
  expect(overflow <= 0, `no sideways scrolling on the team page, ${overflow} px too wide`)
  // the cards fade in; the audit reads their colours once they have
  await page.waitForFunction(() =>
    document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
  )
  await expectAccessible(page, 'team page on a phone')

  // the members list stays usable there too
  await page.goto('/workspace/settings/members')
  await page.getByText('2 members').waitFor()
  const mine = await page.getByTestId('member-row').first().boundingBox()
  expect(mine && mine.x + mine.width <= PHONE.width, `a member row fits across the phone, got ${JSON.stringify(mine)}`)
  await expectAccessible(page, 'members on a phone')
})
