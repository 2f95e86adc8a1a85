import { beforeEach, describe, expect, it, vi } from 'vitest'
import { nextTick, reactive, shallowRef } from 'vue'
import type { CurrencyTotal } from '../core/records'
import type { ReportFilterSelection } from './filters/entryFilter'
import type { LoadedReport } from './reportLoader'

// The service's answers, held back until the test lets each one through.
const service = vi.hoisted(() => ({ calls: [] as { query: Record<string, unknown>; filters: Record<string, unknown>; settle: (v: CurrencyTotal[] | Error) => void }[] }))
vi.mock('../core/api/reports', () => ({
  filteredEarnings: (query: Record<string, unknown>, filters: Record<string, unknown>) =>
    new Promise((resolve, reject) => {
      service.calls.push({ query, filters, settle: (v) => (v instanceof Error ? reject(v) : resolve({ earnings: v })) })
    }),
}))
const { useFilteredEarnings } = await import('./filteredEarnings')

const flush = async () => {
  for (let i = 0; i < 3; i++) await nextTick()
}
const czk = (total: number) => [{ currency: 'CZK', total }]

describe('useFilteredEarnings', () => {
  beforeEach(() => {
    service.calls = []
  })

  it('asks for the shown period and member, shows only the latest filter, and says when it failed', async () => {
    const loaded = shallowRef<LoadedReport | null>({ report: {} as LoadedReport['report'], period: { from: '2026-03-01', to: '2026-03-31' }, memberId: 'm1' })
    const selection = reactive<ReportFilterSelection>({ clientIds: [], projectIds: [], tagIds: [], billable: null })
    const { earnings } = useFilteredEarnings(loaded, () => ({ ...selection }))
    expect(earnings.value).toEqual({ state: 'report' })
    expect(service.calls).toHaveLength(0)

    selection.projectIds = ['p1']
    await flush()
    expect(earnings.value).toEqual({ state: 'pending' })
    expect(service.calls[0].query).toMatchObject({ memberId: 'm1' })
    expect(service.calls[0].filters).toMatchObject({ projectIds: ['p1'] })

    selection.tagIds = ['t1']
    await flush()
    service.calls[1].settle(czk(500))
    service.calls[0].settle(czk(9999)) // the older answer arrives last
    await flush()
    expect(earnings.value).toEqual({ state: 'done', earnings: czk(500) })

    selection.billable = true
    await flush()
    service.calls[2].settle(new Error('503'))
    await flush()
    expect(earnings.value).toEqual({ state: 'failed' })

    Object.assign(selection, { projectIds: [], tagIds: [], billable: null })
    await flush()
    expect(earnings.value).toEqual({ state: 'report' })
    expect(service.calls).toHaveLength(3)
  })
})
