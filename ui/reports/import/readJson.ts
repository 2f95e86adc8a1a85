// JSON files: an array of entries as our own export writes them, links to issue trackers included.
import { finishEntry, rowProgress } from './entry'
import { checkOwnTimes } from './ownTimes'
import { ImportFileError, type ImportEntry, type ImportLink } from './types'

type Obj = Record<string, unknown>

const isObject = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v)
const present = (v: unknown) => v !== undefined && v !== null
/** A member as text; an object or array as its JSON, so that a file's mistake still reads as what it is. */
function text(v: unknown): string {
  if (!present(v)) return ''
  if (typeof v === 'string') return v
  if (typeof v === 'number' || typeof v === 'boolean') return String(v)
  return JSON.stringify(v) ?? ''
}

/** A name of a project or tag: surrounding spaces go, and a blank one is no name (the service could not create it). */
const name = (v: unknown) => text(v).trim()

const REQUIRED_LINK_FIELDS = ['integrationId', 'instanceId', 'externalIssueId', 'externalIssueKey'] as const

/** Links lacking one of the fields that name their issue are left out without a word. */
function linksOf(value: unknown): ImportLink[] {
  if (!Array.isArray(value)) return []
  const links: ImportLink[] = []
  for (const l of value) {
    if (!isObject(l) || REQUIRED_LINK_FIELDS.some((f) => text(l[f]).trim() === '')) continue
    const project = text(l.externalProjectName)
    links.push({
      integrationId: text(l.integrationId),
      instanceId: text(l.instanceId),
      externalIssueId: text(l.externalIssueId),
      externalIssueKey: text(l.externalIssueKey),
      externalIssueTitle: text(l.externalIssueTitle),
      externalIssueUrl: text(l.externalIssueUrl),
      externalProjectName: project || null,
      // the service keeps whole numbers only
      activityId: Number.isSafeInteger(l.activityId) ? (l.activityId as number) : null,
    })
  }
  return links
}

export function readJson(source: string, progress?: (share: number) => void): ImportEntry[] {
  let data: unknown
  try {
    data = JSON.parse(source)
  } catch {
    throw new ImportFileError('Invalid JSON file.')
  }
  if (!Array.isArray(data)) throw new ImportFileError('JSON file must contain an array of entries.')
  const tick = rowProgress(data.length, progress)
  return data.map((element: unknown, i) => {
    tick(i)
    // an element that is no object has none of the members: its row says what is missing
    const e: Obj = isObject(element) ? element : {}
    const row = i + 1
    const startTime = text(e.startTime)
    const endTime = text(e.endTime) || null
    const times = checkOwnTimes(startTime, endTime)
    return finishEntry(
      row,
      {
        description: text(e.description),
        projectName: name(e.project) || null,
        billable: e.billable !== false,
        tagNames: Array.isArray(e.tags) ? e.tags.map(name).filter(Boolean) : [],
        startTime,
        endTime,
        startMs: times.startMs,
        endMs: times.endMs,
        links: linksOf(e.links),
      },
      times.problems,
    )
  })
}
