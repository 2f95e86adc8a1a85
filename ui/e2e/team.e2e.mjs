// Running a team from the web app: a workspace made, a second person invited by mail, their role changed,
// their running timer seen live on the team page; dated project and tag rates turning into earnings.
import { expectAccessible } from './a11y.mjs'
import { expect, newContext, test } from './harness.mjs'
import { registerThroughUi, textOf, toast, waitFor } from './helpers.mjs'
import { confirmationPath, invitationPath, mailsTo } from './serverSide.mjs'

async function createTeamWorkspace(page, name) {
  await page.getByTestId('workspace-switcher').click()
  await page.getByRole('menuitem', { name: 'Create workspace' }).click()
  await page.waitForURL('**/workspace/new')
  await page.getByRole('heading', { name: 'Create workspace' }).waitFor()
  await expectAccessible(page, 'create workspace')
  const create = page.getByRole('button', { name: 'Create workspace' })
  await page.getByLabel('Name').fill(name)
  const slug = page.getByLabel('Slug')
  const suggested = name.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '')
  expect((await slug.inputValue()) === suggested, `the name suggests the slug ${suggested}, got ${await slug.inputValue()}`)
  await slug.fill('Not_Valid')
  expect(await create.isDisabled(), 'an upper-case letter or underscore keeps create disabled')
  await slug.fill(suggested)
  await page.getByLabel('Name').fill(`${name} HQ`)
  expect((await slug.inputValue()) === suggested, 'a slug edited by hand no longer follows the name')
  await create.click()
  await toast(page, 'Workspace created')
  await page.waitForURL((u) => u.pathname === '/workspace/settings')
  await page.getByTestId('workspace-switcher').getByText(`${name} HQ`).waitFor()
  return `${name} HQ`
}

test('team: invite by mail, accept in a second browser, change the role, follow their timer live', async ({ page }) => {
  await registerThroughUi(page, 'Olga Owner')
  const name = `Acme Design ${Date.now().toString(36)}`
  await createTeamWorkspace(page, name)
  await page.getByText('1 member', { exact: true }).waitFor()
  await expectAccessible(page, 'workspace settings, general')

  const memberContext = await newContext()
  try {
    const member = await memberContext.newPage()
    const bea = await registerThroughUi(member, 'Bea Builder')

    // invite from the Invitations tab; the mail's link opens the invitation page of this app
    await page.getByTestId('tab-invitations').click()
    await page.getByText('No pending invitations').waitFor()
    await page.getByRole('button', { name: 'Invite' }).click()
    const dialog = page.getByRole('dialog', { name: 'Invite member' })
    await dialog.getByLabel('Email').fill(bea.email)
    await dialog.getByRole('button', { name: 'Send invitation' }).click()
    await toast(page, 'Invitation sent')
    const row = page.getByTestId('invitation-row').filter({ hasText: bea.email })
    await row.getByText('Invited as member · expires in 7 days').waitFor()
    await page.getByText('1 pending invitation', { exact: true }).waitFor()
    await expectAccessible(page, 'workspace settings, invitations')

    // resend mails a new link and retires the first one
    const firstLink = await invitationPath(bea.email)
    await row.getByRole('button', { name: `Resend invitation to ${bea.email}` }).click()
    await toast(page, 'Invitation resent')
    const link = await invitationPath(bea.email, { after: 1 })
    expect(link !== firstLink, 'the resent mail carries a new link')

    await member.goto(firstLink)
    await member.getByRole('heading', { name: 'Invitation not found' }).waitFor()
    // Bea signed up with the invited address but has not shown it is hers: the page asks her to confirm it
    await member.goto(link)
    const confirmFirst = member.getByTestId('invite-confirm-email')
    await confirmFirst.getByText('Confirm your email address first').waitFor()
    expect(!(await member.getByRole('button', { name: 'Accept invitation' }).count()), 'no accepting before the address is confirmed')
    await expectAccessible(member, 'invitation waiting for a confirmed address')
    await confirmFirst.getByRole('button', { name: 'Resend confirmation' }).click()
    await toast(member, 'Confirmation email sent')
    await member.goto(await confirmationPath(bea.email, { after: 1 }))
    await member.getByRole('heading', { name: 'Email confirmed' }).waitFor()
    await member.goto(link)
    await member.getByRole('button', { name: 'Accept invitation' }).click()
    await member.waitForURL((u) => u.pathname === '/')
    await member.getByTestId('workspace-switcher').getByText(`${name} HQ`).waitFor()

    // the owner sees two members, and makes Bea an admin
    await page.getByTestId('tab-members').click()
    await page.getByText('2 members').waitFor()
    const beaRow = page.getByTestId('member-row').filter({ hasText: bea.email })
    expect((await page.getByTestId('member-row').filter({ hasText: '(you)' }).getByRole('button').count()) === 0, 'no menu on one\'s own row')
    await beaRow.getByRole('button', { name: 'Actions for Bea Builder' }).click()
    const items = await page.getByRole('menuitem').allInnerTexts()
    expect(items.map((t) => t.trim()).join('|') === 'Make admin|Make viewer|Remove', `the menu offers the other roles, got ${items.join('|')}`)
    await page.getByRole('menuitem', { name: 'Make admin' }).click()
    await toast(page, 'Role updated')
    await waitFor(async () => (await textOf(beaRow.getByTestId('member-role'))) === 'admin', 'the new role is listed')
    await expectAccessible(page, 'workspace settings, members')

    // an admin sees no member menus and cannot delete the workspace, but may invite
    await member.goto('/workspace/settings/members')
    await member.getByText('2 members').waitFor()
    expect((await member.getByRole('button', { name: /^Actions for/ }).count()) === 0, 'only an owner gets member menus')
    await member.goto('/workspace/settings/danger')
    expect(await member.getByTestId('danger-delete').isDisabled(), 'only an owner may delete the workspace')
    await member.goto('/workspace/settings/invitations')
    await member.getByRole('button', { name: 'Invite' }).waitFor()

    // the team page follows Bea's timer without a reload
    await page.getByTestId('main-nav').getByRole('link', { name: 'Team' }).click()
    await page.getByRole('heading', { level: 1, name: 'Team' }).waitFor()
    await page.getByText('Member hours').waitFor()
    expect(!(await page.getByTestId('currently-tracking').count()), 'nobody tracks yet')

    await member.goto('/')
    const bar = member.getByTestId('timer-bar')
    await bar.getByTestId('timer-description').fill('Logo sketches')
    await bar.getByTestId('timer-toggle').click()
    await waitFor(async () => (await textOf(bar.getByTestId('timer-clock'))) !== '00:00:00', 'Bea\'s timer runs')

    const tracking = page.getByTestId('active-timer').filter({ hasText: 'Bea Builder' })
    await tracking.waitFor({ timeout: 15_000 })
    await tracking.getByText('Logo sketches').waitFor()
    await page.getByTestId('active-count').getByText('1 active').waitFor()
    await page.getByTestId('member-hours-row').filter({ hasText: 'Bea Builder' }).getByTestId('tracking-mark').waitFor()
    const first = await textOf(tracking.getByTestId('active-elapsed'))
    await waitFor(async () => (await textOf(tracking.getByTestId('active-elapsed'))) !== first, 'the elapsed time counts')
    expect(/^\d\d:\d\d:\d\d$/.test(first), `elapsed as HH:MM:SS, got ${first}`)
    await page.waitForTimeout(1200)
    await expectAccessible(page, 'team page with a running timer')

    await bar.getByTestId('timer-toggle').click()
    await page.getByTestId('currently-tracking').waitFor({ state: 'detached', timeout: 15_000 })

    // switching to the personal workspace leaves the team page
    await page.getByTestId('workspace-switcher').click()
    // the personal workspace is listed last
    await page.getByRole('menuitemcheckbox').last().click()
    await page.waitForURL((u) => u.pathname === '/')
  } finally {
    await memberContext.close()
  }
})

test('team: an invitation is cancelled, and a personal workspace has only rates', async ({ page }) => {
  await registerThroughUi(page)
  const name = await createTeamWorkspace(page, `Cancel Co ${Date.now().toString(36)}`)
  await page.getByTestId('tab-invitations').click()
  const address = `nobody-${Date.now().toString(36)}@example.com`
  await page.getByRole('button', { name: 'Invite' }).click()
  const dialog = page.getByRole('dialog', { name: 'Invite member' })
  await dialog.getByLabel('Email').fill('not an address')
  await dialog.getByRole('button', { name: 'Send invitation' }).click()
  await toast(page, 'Failed to send invitation')
  await page.getByText('Please enter a valid email', { exact: true }).waitFor()
  await dialog.getByLabel('Email').fill(address)
  await dialog.getByRole('button', { name: 'Send invitation' }).click()
  await toast(page, 'Invitation sent')
  expect(mailsTo(address).length === 1, 'one mail went out')
  await page.getByRole('button', { name: `Cancel invitation to ${address}` }).click()
  await toast(page, 'Invitation cancelled')
  await page.getByText('No pending invitations').waitFor()

  // the workspace's own currency and default rate
  await page.getByTestId('tab-rates').click()
  const save = page.getByRole('button', { name: 'Save' })
  expect(await save.isDisabled(), 'Save waits for another currency')
  await page.getByTestId('currency-select').click()
  await page.getByRole('option', { name: 'EUR (€)' }).click()
  await save.click()
  await toast(page, 'Currency updated')
  await page.getByText('No rates configured yet.').waitFor()
  await page.getByLabel('Default hourly rate', { exact: true }).fill('-5')
  await page.getByTestId('rate-add').click()
  await page.waitForTimeout(300)
  expect(!(await page.getByTestId('rate-row').count()), 'a negative amount sends nothing')
  await page.getByLabel('Default hourly rate', { exact: true }).fill('80')
  await page.getByTestId('rate-add').click()
  await toast(page, 'Rate added')
  await page.getByTestId('rate-row').getByText('€80.00/hr').waitFor()
  await expectAccessible(page, 'workspace settings, rates')

  // deletion asks for the name
  await page.getByTestId('tab-danger').click()
  await page.getByTestId('danger-delete').click()
  const confirm = page.getByRole('dialog', { name: 'Delete workspace' })
  await confirm.getByText(`Are you sure you want to delete ${name}?`).waitFor()
  await confirm.getByRole('textbox').fill(name)
  await confirm.getByRole('button', { name: 'Delete' }).click()
  await toast(page, 'Workspace deleted')
  await page.waitForURL((u) => u.pathname === '/')

  // back in the personal workspace: the settings show only Rates
  await page.goto('/workspace/settings')
  await page.waitForURL((u) => u.pathname === '/workspace/settings/rates')
  const tabs = await page.getByRole('navigation', { name: 'Sections' }).getByRole('link').evaluateAll((els) => [...new Set(els.map((e) => e.getAttribute('href')))])
  expect(tabs.join('|') === '/workspace/settings/rates', `only the Rates tab, got ${tabs.join('|')}`)
  await page.goto('/workspace/team')
  await page.waitForURL((u) => u.pathname === '/dashboard')
})

test('team: dated project and tag rates change what the project earned', async ({ page }) => {
  await registerThroughUi(page)
  const post = async (path, data) => {
    const r = await page.request.post(path, { data })
    expect(r.ok(), `${path} answered ${r.status()}`)
    return r.json()
  }
  const project = await post('/api/projects', { name: 'Billable site', color: '#3b82f6', description: null, currency: 'USD', clientId: null })
  const tag = await post('/api/tags', { name: 'rush', color: '#ef4444' })
  await post('/api/time-entries', { description: 'Plain', projectId: project.id, billable: true, startTime: '2026-03-02T08:00:00.000Z', endTime: '2026-03-02T10:00:00.000Z' })
  await post('/api/time-entries', { description: 'Rushed', projectId: project.id, tagIds: [tag.id], billable: true, startTime: '2026-03-03T08:00:00.000Z', endTime: '2026-03-03T09:00:00.000Z' })

  const earned = page.getByTestId('stat-card').filter({ has: page.getByText('Earned', { exact: true }) })
  await page.goto(`/projects/${project.id}`)
  await earned.waitFor()
  const before = await textOf(earned.locator('.timer-font'))

  await page.getByTestId('tab-rates').click()
  const own = page.getByTestId('own-rates')
  await own.getByText('No project rate set. Workspace rate applies.').waitFor()
  await own.getByLabel('Project rate', { exact: true }).fill('150.00')
  await own.getByRole('button', { name: /effective date/ }).click()
  await page.getByRole('textbox', { name: 'Day' }).fill('01')
  await page.getByRole('textbox', { name: 'Month' }).fill('03')
  await page.getByRole('textbox', { name: 'Year' }).fill('2026')
  await page.keyboard.press('Enter')
  await own.getByTestId('rate-add').click()
  await toast(page, 'Rate added')
  await own.getByTestId('rate-row').getByText('$150.00/hr').waitFor()
  await own.getByTestId('rate-row').getByText('from Mar 1, 2026').waitFor()
  expect((await own.getByLabel('Project rate', { exact: true }).inputValue()) === '', 'the amount is cleared after adding')

  const tagRow = page.getByTestId('tag-rate-row').filter({ hasText: 'rush' })
  expect((await textOf(tagRow.getByTestId('tag-rate-first'))) === '—', 'a tag without rates shows a dash')
  await tagRow.getByRole('button', { name: /rush/ }).click()
  await tagRow.getByText('No rates set for this tag.').waitFor()
  await tagRow.getByLabel('Rate for rush', { exact: true }).fill('200')
  await tagRow.getByRole('button', { name: /effective date/ }).click()
  await page.getByRole('textbox', { name: 'Day' }).fill('02')
  await page.getByRole('textbox', { name: 'Month' }).fill('03')
  await page.getByRole('textbox', { name: 'Year' }).fill('2026')
  await page.keyboard.press('Enter')
  await tagRow.getByTestId('rate-add').click()
  await toast(page, 'Tag rate added')
  await waitFor(async () => (await textOf(tagRow.getByTestId('tag-rate-first'))) === '$200.00/hr', 'the collapsed row shows the tag rate')
  await expectAccessible(page, 'project rates')

  // 2 h at the project's 150 and 1 h at the tag's 200
  await page.getByTestId('tab-overview').click()
  await waitFor(async () => (await textOf(earned.locator('.timer-font'))) === '$500', `Earned becomes $500 (was ${before})`)
})
