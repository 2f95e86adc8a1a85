// What the goal settings show and send: the rows (overall, billable, one card per project or tag), the
// hours each shows, and the body a row's hours become.
import type { GoalWrite } from '../../core/api/goals'
import type { Goal, Project, Tag } from '../../core/records'

export type GoalType = Goal['type']

/** Which goals a row stands for. */
export type RowScope = { kind: 'overall' } | { kind: 'billable' } | { kind: 'project'; id: string } | { kind: 'tag'; id: string }

export interface GoalRowRef {
  type: GoalType
  scope: RowScope
}

export const HOURS_MAX: Record<GoalType, number> = { daily: 24, weekly: 168 }

export function scopeOf(g: Goal): RowScope {
  if (g.projectId) return { kind: 'project', id: g.projectId }
  if (g.tagId) return { kind: 'tag', id: g.tagId }
  return g.billable ? { kind: 'billable' } : { kind: 'overall' }
}

/** "overall", "billable", "project:<id>" or "tag:<id>". */
export function scopeKey(scope: RowScope): string {
  return scope.kind === 'project' || scope.kind === 'tag' ? `${scope.kind}:${scope.id}` : scope.kind
}

export const rowKey = (row: GoalRowRef) => `${row.type}|${scopeKey(row.scope)}`

/** The active goal a row shows. */
export function goalOfRow(goals: Goal[], row: GoalRowRef): Goal | undefined {
  const key = scopeKey(row.scope)
  return goals.find((g) => g.active && g.type === row.type && scopeKey(scopeOf(g)) === key)
}

/** The hours every row shows for these goals, by row key; rows without a goal are absent. */
export function hoursByRow(goals: Goal[]): Record<string, number> {
  const out: Record<string, number> = {}
  for (const g of goals) {
    if (!g.active) continue
    const key = rowKey({ type: g.type, scope: scopeOf(g) })
    if (!(key in out)) out[key] = g.targetSeconds / 3600
  }
  return out
}

/** The body that saves a row's hours; null while the field is empty or not above 0. */
export function goalBody(row: GoalRowRef, hours: number | null | undefined): GoalWrite | null {
  if (hours == null || !Number.isFinite(hours) || hours <= 0) return null
  const body: GoalWrite = { type: row.type, targetSeconds: Math.round(hours * 3600) }
  switch (row.scope.kind) {
    case 'billable':
      body.billable = true
      break
    case 'project':
      Object.assign(body, { projectId: row.scope.id, tagId: null })
      break
    case 'tag':
      Object.assign(body, { projectId: null, tagId: row.scope.id })
      break
  }
  return body
}

export interface ScopeCard {
  key: string
  scope: Extract<RowScope, { kind: 'project' | 'tag' }>
  name: string
  color: string
}

/** One card per project or tag with a goal, in the order in which the list first names it. */
export function scopeCards(goals: Goal[], projects: Project[], tags: Tag[]): ScopeCard[] {
  const cards: ScopeCard[] = []
  for (const g of goals) {
    const scope = scopeOf(g)
    if (scope.kind !== 'project' && scope.kind !== 'tag') continue
    const key = scopeKey(scope)
    if (cards.some((c) => c.key === key)) continue
    const known = scope.kind === 'project' ? projects.find((p) => p.id === scope.id) : tags.find((t) => t.id === scope.id)
    const name = (scope.kind === 'project' ? g.projectName : g.tagName) ?? known?.name
    const color = (scope.kind === 'project' ? g.projectColor : g.tagColor) ?? known?.color
    cards.push({ key, scope, name: name || 'Unknown', color: color || '#888' })
  }
  return cards
}

/** What the add form offers: non-archived projects, or tags, with no scoped goal yet. */
export function offeredProjects(projects: Project[], goals: Goal[]): Project[] {
  const taken = new Set(goals.map((g) => g.projectId).filter(Boolean))
  return projects.filter((p) => !p.archived && !taken.has(p.id))
}

export function offeredTags(tags: Tag[], goals: Goal[]): Tag[] {
  const taken = new Set(goals.map((g) => g.tagId).filter(Boolean))
  return tags.filter((t) => !taken.has(t.id))
}

/** The list after a save: the goal of the same type and scope replaced, or the new one appended. */
export function upsertGoal(goals: Goal[], saved: Goal): Goal[] {
  const key = rowKey({ type: saved.type, scope: scopeOf(saved) })
  const i = goals.findIndex((g) => g.id === saved.id || rowKey({ type: g.type, scope: scopeOf(g) }) === key)
  return i < 0 ? [...goals, saved] : goals.map((g, j) => (j === i ? saved : g))
}
