import type { CurrencyTotal, Project, ProjectStats } from '../../core/records'

export interface ClientAggregate {
  projectCount: number
  totalDuration: number
  monthDuration: number
  earnings: CurrencyTotal[]
}

/** A client's figures, summed over its projects; currencies in the order first met. */
export function clientAggregate(clientId: string, projects: Project[], stats: Record<string, ProjectStats>): ClientAggregate {
  const mine = projects.filter((p) => p.clientId === clientId)
  const earnings: CurrencyTotal[] = []
  let totalDuration = 0
  let monthDuration = 0
  for (const p of mine) {
    const s = stats[p.id]
    if (!s) continue
    totalDuration += s.totalDuration ?? 0
    monthDuration += s.monthDuration ?? 0
    for (const e of s.earnings ?? []) {
      const into = earnings.find((x) => x.currency === e.currency)
      if (into) into.total += e.total
      else earnings.push({ currency: e.currency, total: e.total })
    }
  }
  return { projectCount: mine.length, totalDuration, monthDuration, earnings }
}
