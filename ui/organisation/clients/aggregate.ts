import type { CurrencyTotal, Project, ProjectStats } from '../../core/records'
import { sumStats } from '../overview'

export interface ClientAggregate {
  projectCount: number
  totalDuration: number
  monthDuration: number
  earnings: CurrencyTotal[]
}

/** A client's figures, summed over its projects; currencies in the order first met. */
export function clientAggregate(clientId: string, projects: Project[], stats: Record<string, ProjectStats>): ClientAggregate {
  const mine = projects.filter((p) => p.clientId === clientId)
  const sums = sumStats(mine.map((p) => stats[p.id]))
  return { projectCount: mine.length, totalDuration: sums.total, monthDuration: sums.month, earnings: sums.earnings }
}
