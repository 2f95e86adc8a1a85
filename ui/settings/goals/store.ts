// The user's goals in the active workspace ("goals"), refetched when the workspace changes.
import { defineStore } from 'pinia'
import { computed, ref } from 'vue'
import { listGoals, removeGoal as removeGoalApi, saveGoal as saveGoalApi, type GoalWrite } from '../../core/api/goals'
import type { Goal } from '../../core/records'
import { onWorkspaceSwitch } from '../../core/stores/workspace'
import { isOverall } from '../../timer/stats'
import { upsertGoal } from './goalRows'

export const useGoalStore = defineStore('goals', () => {
  const goals = ref<Goal[]>([])
  const loading = ref(false)
  /** The last load failed: the goals are not known, which is not the same as none. */
  const failed = ref(false)

  const dailyGoal = computed(() => goals.value.find((g) => g.type === 'daily' && g.active && isOverall(g)) ?? null)
  const weeklyGoal = computed(() => goals.value.find((g) => g.type === 'weekly' && g.active && isOverall(g)) ?? null)

  async function fetchGoals(): Promise<void> {
    loading.value = true
    try {
      goals.value = await listGoals()
      failed.value = false
    } catch {
      goals.value = []
      failed.value = true
    } finally {
      loading.value = false
    }
  }

  async function saveGoal(body: GoalWrite): Promise<Goal> {
    const saved = await saveGoalApi(body)
    goals.value = upsertGoal(goals.value, saved)
    return saved
  }

  async function removeGoal(id: string): Promise<void> {
    await removeGoalApi(id)
    goals.value = goals.value.filter((g) => g.id !== id)
  }

  onWorkspaceSwitch(fetchGoals)
  return { goals, loading, failed, dailyGoal, weeklyGoal, fetchGoals, saveGoal, removeGoal }
})
