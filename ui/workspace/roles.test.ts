import { describe, expect, it } from 'vitest'
import type { Role } from '../core/records'
import { roleChoices, visibleActions, workspaceTabs } from './roles'

describe('what each role is offered', () => {
  // owner, admin, member, viewer
  const table: [keyof ReturnType<typeof visibleActions>, [boolean, boolean, boolean, boolean]][] = [
    ['saveGeneral', [true, true, false, false]],
    ['deleteWorkspace', [true, false, false, false]],
    ['editRates', [true, true, false, false]],
    ['memberMenus', [true, false, false, false]],
    ['invite', [true, true, false, false]],
    ['manageInvitations', [true, true, false, false]],
  ]
  const roles: Role[] = ['owner', 'admin', 'member', 'viewer']
  it.each(table)('%s', (action, expected) => {
    expect(roles.map((r) => visibleActions(r)[action])).toEqual(expected)
  })

  it('a member menu offers every other role, never owner', () => {
    expect(roleChoices('owner')).toEqual(['admin', 'member', 'viewer'])
    expect(roleChoices('member')).toEqual(['admin', 'viewer'])
  })

  it('a personal workspace has only the Rates tab', () => {
    expect(workspaceTabs(true).map((t) => t.id)).toEqual(['rates'])
    expect(workspaceTabs(false).map((t) => [t.id, t.to])).toEqual([
      ['general', '/workspace/settings'],
      ['rates', '/workspace/settings/rates'],
      ['members', '/workspace/settings/members'],
      ['invitations', '/workspace/settings/invitations'],
      ['danger', '/workspace/settings/danger'],
    ])
  })
})
