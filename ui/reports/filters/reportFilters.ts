// The report filter state shared by the reports and export views: one instance for the UI session,
// surviving navigation between them, never persisted.
import { defineStore } from 'pinia'
import { computed, ref, watch } from 'vue'
import { activeWorkspaceId } from '../../core/activeWorkspaceId'
import { filtersActive, type ReportFilterSelection } from './entryFilter'
import { defaultPeriod, type DatePreset, type Period } from './period'

export const useReportFilters = defineStore('report-filters', () => {
  const initial = defaultPeriod()
  const dateFrom = ref(initial.from) // "report-date-from"
  const dateTo = ref(initial.to) // "report-date-to"
  const clientIds = ref<string[]>([]) // "report-filter-clients"
  const projectIds = ref<string[]>([]) // "report-filter-projects"
  const tagIds = ref<string[]>([]) // "report-filter-tags"
  const billable = ref<boolean | null>(null) // "report-filter-billable"
  const memberId = ref<string | null>(null) // "report-member-id"

  const period = computed<Period>(() => ({ from: dateFrom.value, to: dateTo.value }))
  const selection = computed<ReportFilterSelection>(() => ({
    clientIds: clientIds.value,
    projectIds: projectIds.value,
    tagIds: tagIds.value,
    billable: billable.value,
  }))
  const active = computed(() => filtersActive(selection.value))

  function applyPreset(preset: DatePreset, now = new Date()): void {
    const p = preset.period(now)
    dateFrom.value = p.from
    dateTo.value = p.to
  }

  /** Empties the list filters and the billable choice; period and member stay. */
  function clearFilters(): void {
    clientIds.value = []
    projectIds.value = []
    tagIds.value = []
    billable.value = null
  }

  // Another workspace has other members.
  watch(activeWorkspaceId, () => {
    memberId.value = null
  })

  return { dateFrom, dateTo, clientIds, projectIds, tagIds, billable, memberId, period, selection, active, applyPreset, clearFilters }
})
