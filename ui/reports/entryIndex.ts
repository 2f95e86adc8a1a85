// The period's entries as small numbers, worked out once per report: a filter change then filters and sums
// tens of thousands of entries through typed arrays, instead of building and hashing a text key per entry
// and breakdown (which made a filter change on a busy month take longer than a frame budget allows).
import type { TimeEntry } from '../core/records'
import type { ReportFilterSelection } from './filters/entryFilter'

export interface EntryIndex {
  /** local start days, ascending */
  days: string[]
  day: Int32Array
  /** the project an entry is summed under: its embedded project's id, else its projectId, else none */
  projectKeys: (string | null)[]
  project: Int32Array
  /** the embedded project's id, which the project filter reads (-1: none) */
  filterProject: Int32Array
  clientKeys: (string | null)[]
  client: Int32Array
  memberKeys: string[]
  member: Int32Array
  tagKeys: string[]
  /** the tags of entry i are tagList[tagStart[i] .. tagStart[i + 1]) */
  tagStart: Int32Array
  tagList: Int32Array
  seconds: Float64Array
  billable: Uint8Array
  /** key → number, for the filters */
  projectAt: ReadonlyMap<string | null, number>
  clientAt: ReadonlyMap<string | null, number>
  tagAt: ReadonlyMap<string, number>
}

class Keys<K> {
  readonly list: K[] = []
  readonly at = new Map<K, number>()
  of(key: K): number {
    let i = this.at.get(key)
    if (i === undefined) {
      i = this.list.length
      this.at.set(key, i)
      this.list.push(key)
    }
    return i
  }
}

const indexes = new WeakMap<readonly TimeEntry[], EntryIndex>()

/** The index of a list of entries, made on first use; the list must not change afterwards. */
export function entryIndex(entries: readonly TimeEntry[], dayOf: (e: TimeEntry) => string): EntryIndex {
  let ix = indexes.get(entries)
  if (ix) return ix
  const n = entries.length
  const days = new Keys<string>()
  const projects = new Keys<string | null>()
  const clients = new Keys<string | null>()
  const members = new Keys<string>()
  const tags = new Keys<string>()
  const day = new Int32Array(n)
  const project = new Int32Array(n)
  const filterProject = new Int32Array(n)
  const client = new Int32Array(n)
  const member = new Int32Array(n)
  const tagStart = new Int32Array(n + 1)
  const tagList: number[] = []
  const seconds = new Float64Array(n)
  const billable = new Uint8Array(n)
  for (let i = 0; i < n; i++) {
    const e = entries[i]
    day[i] = days.of(dayOf(e))
    project[i] = projects.of(e.project?.id ?? e.projectId ?? null)
    filterProject[i] = e.project?.id ? projects.of(e.project.id) : -1
    client[i] = clients.of(e.project?.clientId ?? null)
    member[i] = members.of(e.userId ?? '')
    tagStart[i] = tagList.length
    for (const t of e.timeEntryTags ?? []) tagList.push(tags.of(t.tag.id))
    seconds[i] = Number(e.duration ?? 0) || 0
    billable[i] = e.billable ? 1 : 0
  }
  tagStart[n] = tagList.length
  // Day numbers in date order, so that a day's number sorts as its date does.
  const sorted = days.list.map((d, i) => [d, i] as const).sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0))
  const rank = new Int32Array(sorted.length)
  sorted.forEach(([, old], r) => (rank[old] = r))
  for (let i = 0; i < n; i++) day[i] = rank[day[i]]
  ix = {
    days: sorted.map(([d]) => d), day, projectKeys: projects.list, project, filterProject, clientKeys: clients.list, client,
    memberKeys: members.list, member, tagKeys: tags.list, tagStart, tagList: Int32Array.from(tagList), seconds, billable,
    projectAt: projects.at, clientAt: clients.at, tagAt: tags.at,
  }
  indexes.set(entries, ix)
  return ix
}

function mask(size: number, at: ReadonlyMap<string | null, number>, ids: readonly string[]): Uint8Array {
  const m = new Uint8Array(size)
  for (const id of ids) {
    const i = id ? at.get(id) : undefined
    if (i !== undefined) m[i] = 1
  }
  return m
}

/**
 * The positions of the entries that pass the filters, in order: the same choice as filterEntries
 * (filters/entryFilter.ts), read from the index.
 */
export function keptPositions(ix: EntryIndex, s: ReportFilterSelection): Int32Array {
  const clientMask = s.clientIds.length ? mask(ix.clientKeys.length, ix.clientAt, s.clientIds) : null
  const projectMask = s.projectIds.length ? mask(ix.projectKeys.length, ix.projectAt, s.projectIds) : null
  const tagMask = s.tagIds.length ? mask(ix.tagKeys.length, ix.tagAt, s.tagIds) : null
  const wantBillable = s.billable === null ? -1 : s.billable ? 1 : 0
  const n = ix.day.length
  const out = new Int32Array(n)
  let kept = 0
  for (let i = 0; i < n; i++) {
    if (clientMask && !clientMask[ix.client[i]]) continue
    if (projectMask && (ix.filterProject[i] < 0 || !projectMask[ix.filterProject[i]])) continue
    if (tagMask) {
      let any = false
      for (let t = ix.tagStart[i]; t < ix.tagStart[i + 1]; t++) {
        if (tagMask[ix.tagList[t]]) {
          any = true
          break
        }
      }
      if (!any) continue
    }
    if (wantBillable >= 0 && ix.billable[i] !== wantBillable) continue
    out[kept++] = i
  }
  return out.subarray(0, kept)
}
