// The figures at the right of a project, client or tag row on the list pages, each a value over a caption.
import { formatEarnings, formatHms, plural } from '../core/format'
import type { CurrencyTotal, ProjectStats, TagStats } from '../core/records'
import type { ClientAggregate } from './clients/aggregate'

export interface StatColumn {
  value: string
  caption: string
  /** width class of the column */
  width: string
}

/** What every list row shows: a colour, a name and, for projects and clients, a description. */
export interface ListItem {
  id: string
  name: string
  color: string
  description?: string | null
}

const NONE = '—'

export const hasEarned = (earnings: CurrencyTotal[] | undefined) => !!earnings?.some((e) => e.total > 0)

export const earnedText = (earnings: CurrencyTotal[] | undefined) => (hasEarned(earnings) ? formatEarnings(earnings) : NONE)

/** The noun alone, as a caption under its count. */
export const projectNoun = (count: number) => plural(count, 'project').replace(/^\S+ /, '')

const earnedColumn = (earnings: CurrencyTotal[] | undefined): StatColumn => ({ value: earnedText(earnings), caption: 'earned', width: 'w-24' })

// A stats entry means time was counted, so its total shows even at zero; a zero month shows a dash.
function durationColumns(stats: TagStats | undefined): StatColumn[] {
  return [
    { value: stats ? formatHms(stats.totalDuration) : NONE, caption: 'total', width: 'w-20' },
    { value: stats?.monthDuration ? formatHms(stats.monthDuration) : NONE, caption: 'this month', width: 'w-20' },
  ]
}

export const tagColumns = (stats: TagStats | undefined): StatColumn[] => durationColumns(stats)

export const projectColumns = (stats: ProjectStats | undefined, showEarned: boolean): StatColumn[] => [
  ...durationColumns(stats),
  ...(showEarned ? [earnedColumn(stats?.earnings)] : []),
]

// A client's figures are sums over its projects, so a zero sum is no time at all and shows a dash.
export const clientColumns = (agg: ClientAggregate, showEarned: boolean): StatColumn[] => [
  { value: String(agg.projectCount), caption: projectNoun(agg.projectCount), width: 'w-16' },
  { value: agg.totalDuration ? formatHms(agg.totalDuration) : NONE, caption: 'total', width: 'w-20' },
  { value: agg.monthDuration ? formatHms(agg.monthDuration) : NONE, caption: 'this month', width: 'w-20' },
  ...(showEarned ? [earnedColumn(agg.earnings)] : []),
]
