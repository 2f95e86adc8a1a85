// What the caller may do in the active workspace. These are the rules the service enforces
// (docs/permissions.md); views ask here to hide or disable what the role cannot do, so a press never
// ends in a refusal. The service stays the judge: a refused call still shows its statusMessage.
import type { Role } from './records'

export type Action =
  /** timer, own entries, own planned blocks, own goals */
  | 'trackTime'
  /** entries, reports and calendars of other members */
  | 'readOthersEntries'
  | 'editOthersEntries'
  /** create, change, delete projects, clients, tags and their rates */
  | 'editResources'
  /** name, slug, description, currency, workspace rates */
  | 'updateWorkspace'
  | 'deleteWorkspace'
  /** see pending invitations, invite, cancel invitations */
  | 'inviteMembers'
  /** change roles, remove other members */
  | 'manageMembers'
  /** remove oneself: everyone but the owner, who hands the workspace over or deletes it */
  | 'leaveWorkspace'
  /** make an admin the owner */
  | 'transferOwnership'

export const ACTIONS: readonly Action[] = [
  'trackTime', 'readOthersEntries', 'editOthersEntries', 'editResources', 'updateWorkspace',
  'deleteWorkspace', 'inviteMembers', 'manageMembers', 'leaveWorkspace', 'transferOwnership',
]

const MANAGERS: readonly Role[] = ['owner', 'admin']

const RULES: Record<Action, { roles: readonly Role[]; why: string }> = {
  trackTime: { roles: ['owner', 'admin', 'member'], why: 'Viewers can see this workspace but not track time in it' },
  readOthersEntries: { roles: MANAGERS, why: "Only owners and admins can see other members' time" },
  editOthersEntries: { roles: MANAGERS, why: "Only owners and admins can change other members' time" },
  editResources: { roles: MANAGERS, why: 'Only owners and admins can change projects, clients and tags' },
  updateWorkspace: { roles: MANAGERS, why: 'Only owners and admins can change the workspace' },
  deleteWorkspace: { roles: ['owner'], why: 'Only the owner can delete the workspace' },
  inviteMembers: { roles: MANAGERS, why: 'Only owners and admins can invite members' },
  manageMembers: { roles: ['owner'], why: "Only the owner can change roles and remove members" },
  leaveWorkspace: { roles: ['admin', 'member', 'viewer'], why: 'The owner hands the workspace over or deletes it instead of leaving' },
  transferOwnership: { roles: ['owner'], why: 'Only the owner can hand the workspace over' },
}

export function may(role: Role, action: Action): boolean {
  return RULES[action].roles.includes(role)
}

/** Why the role may not do it (for a tooltip), or null when it may. */
export function whyNot(role: Role, action: Action): string | null {
  return may(role, action) ? null : RULES[action].why
}
