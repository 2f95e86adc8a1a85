import { describe, expect, it } from 'vitest'
import { ACTIONS, may, whyNot } from './permissions'
import type { Role } from './records'

// The table of docs/permissions.md; the e2e role flow checks the same table against the service.
const TABLE: Record<string, Record<Role, boolean>> = {
  trackTime: { owner: true, admin: true, member: true, viewer: false },
  readOthersEntries: { owner: true, admin: true, member: false, viewer: false },
  editOthersEntries: { owner: true, admin: true, member: false, viewer: false },
  editResources: { owner: true, admin: true, member: false, viewer: false },
  updateWorkspace: { owner: true, admin: true, member: false, viewer: false },
  deleteWorkspace: { owner: true, admin: false, member: false, viewer: false },
  inviteMembers: { owner: true, admin: true, member: false, viewer: false },
  manageMembers: { owner: true, admin: false, member: false, viewer: false },
  leaveWorkspace: { owner: false, admin: true, member: true, viewer: true },
  transferOwnership: { owner: true, admin: false, member: false, viewer: false },
}

describe('may', () => {
  it.each(ACTIONS.flatMap((a) => (['owner', 'admin', 'member', 'viewer'] as Role[]).map((r) => [a, r] as const)))(
    '%s as %s', (action, role) => {
      expect(may(role, action)).toBe(TABLE[action][role])
      expect(whyNot(role, action) === null).toBe(TABLE[action][role])
    })
})
